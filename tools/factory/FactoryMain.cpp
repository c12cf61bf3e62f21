/*
 * Command-line entry that runs exactly one of three jobs: write the library, check it or render it
 * to WAVs. Arguments are examined first, then JUCE and a temporary content sandbox are set up, and
 * only then is a job started, since the instruments it makes depend on both. The exit status is 0
 * for success, 1 for a failed job and 2 for wrong usage.
 */
#include "Audition.h"
#include "LibraryCheck.h"
#include "PresetWriter.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

// kettlewax_factory: writes the factory library (--out ROOT [--skins FOLDER]), checks one
// (--verify ROOT) or renders it for listening (--render ROOT FOLDER). ROOT has the layout of the
// installed factory folder.

namespace
{
void printUsage()
{
    std::cerr << "usage: kettlewax_factory --out ROOT [--skins FOLDER]\n"
                 "       kettlewax_factory --verify ROOT\n"
                 "       kettlewax_factory --render ROOT FOLDER\n"
                 "  --out     synthesise every factory sample and write the presets, skins and\n"
                 "            factory-manifest.json below ROOT (earlier ones there are replaced)\n"
                 "  --skins   folder of skin pictures (*.png) to ship beside the presets\n"
                 "  --verify  load and play every preset below ROOT and check level and pitch\n"
                 "  --render  write every preset below ROOT playing a short phrase as a WAV into FOLDER"
              << std::endl;
}

// Relative paths start at the working directory; a path that is already absolute passes through
// unchanged.
juce::File absolute (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }

/** Points both content roots into a temporary folder for the program's lifetime: the
    instruments made here must neither read an installed library nor create the user's
    preset folder. */
struct ContentSandbox
{
    // The folder member is initialised before this body runs, so its path is ready here. The
    // variables must be set before the first instrument is constructed.
    ContentSandbox()
    {
        folder.getChildFile ("factory").createDirectory();
        folder.getChildFile ("user").createDirectory();
        ::setenv ("KETTLEWAX_FACTORY_ROOT", folder.getChildFile ("factory").getFullPathName().toRawUTF8(), 1);
        ::setenv ("KETTLEWAX_USER_ROOT", folder.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
    }

    ~ContentSandbox() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("kettlewax-factory", "", false);
};
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto valueOf = [&arguments] (const char* flag)
    {
        // Indexing a StringArray past its end gives an empty string, so a flag without a value
        // counts as not given.
        const int index = arguments.indexOf (flag);
        return index >= 0 ? arguments[index + 1] : juce::String();
    };

    const auto out = valueOf ("--out"), verify = valueOf ("--verify"), skins = valueOf ("--skins");
    // Without --render, indexOf gives -1 and this reads argument 1; that does no harm, as
    // renderFolder is used only when render is not empty.
    const auto render = valueOf ("--render"), renderFolder = arguments[arguments.indexOf ("--render") + 2];
    const int modes = (out.isNotEmpty() ? 1 : 0) + (verify.isNotEmpty() ? 1 : 0) + (render.isNotEmpty() ? 1 : 0);
    if (modes != 1 || (render.isNotEmpty() && renderFolder.isEmpty()))
    {
        printUsage();
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Declared after the JUCE initialiser and so destroyed before it, once the job's instruments
    // are gone.
    ContentSandbox sandbox;

    if (out.isNotEmpty())
    {
        const auto result =
            factory::writeFactoryLibrary (absolute (out), skins.isEmpty() ? juce::File() : absolute (skins));
        if (result.failed())
        {
            std::cerr << "kettlewax_factory: " << result.getErrorMessage() << std::endl;
            return 1;
        }
        return 0;
    }

    if (render.isNotEmpty())
    {
        if (! factory::renderAuditions (absolute (render), absolute (renderFolder)))
        {
            std::cerr << "kettlewax_factory: cannot render the library below " << render << std::endl;
            return 1;
        }
        return 0;
    }

    // The failure count is reduced to 0 or 1 because an exit status keeps only its low 8 bits: 256
    // failures would read as success.
    return factory::checkFactoryLibrary (absolute (verify)) == 0 ? 0 : 1;
}
