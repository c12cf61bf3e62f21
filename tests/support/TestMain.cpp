#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>

// Every test runs with JUCE initialised and this thread as the message thread, as in a host.
// The content folders point into a fresh temporary folder, so no test ever reads the real
// factory library or writes into the user's documents; tests that need content make their own.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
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
