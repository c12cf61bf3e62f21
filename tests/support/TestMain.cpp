#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace
{
/** In a debug build JUCE reports each failed jassert through the logger: here it fails the
    test that hit it (from whichever thread), and outside any test it ends the program
    with a failure, since nothing else would notice. */
struct AssertionsFailTests : juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::cerr << message << std::endl;

        if (! message.startsWith ("JUCE Assertion failure"))
            return;

        if (testhelpers::ExpectJuceAssertions::active())
        {
            testhelpers::ExpectJuceAssertions::noteOne();
            return;
        }

        if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
        {
            ADD_FAILURE() << message;
            return;
        }

        std::cerr << "(outside any test)" << std::endl;
        std::_Exit (EXIT_FAILURE);
    }
};
} // namespace

// Every test runs with JUCE initialised and this thread as the message thread, as in a host.
// The content folders point into a fresh temporary folder, so no test ever reads the real
// factory library or writes into the user's documents; tests that need content make their own.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Never destroyed: JUCE's leak detector asserts after main has returned.
    static auto* assertions = new AssertionsFailTests();
    juce::Logger::setCurrentLogger (assertions);
    juce::ScopedJuceInitialiser_GUI juce;

    // ctest starts many of these processes at once, so the folder is named after this one.
    const auto sandbox = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("kettlewax-tests-" + juce::String (::getpid()));
    sandbox.deleteRecursively();
    sandbox.getChildFile ("factory").createDirectory();
    sandbox.getChildFile ("user").createDirectory();
    ::setenv ("KETTLEWAX_FACTORY_ROOT", sandbox.getChildFile ("factory").getFullPathName().toRawUTF8(), 1);
    ::setenv ("KETTLEWAX_USER_ROOT", sandbox.getChildFile ("user").getFullPathName().toRawUTF8(), 1);

    const int result = RUN_ALL_TESTS();
    sandbox.deleteRecursively();
    return result;
}
