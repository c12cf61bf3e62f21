/*
 * Picks one of four commands from the command line and returns its result as the process exit
 * code. Arguments are first checked as UTF-8, then version and help requests are answered
 * directly, and what is left is looked up in a static table that feeds the listing, the help and
 * the dispatch alike. Requested output goes to standard output with success; usage shown after a
 * mistake goes to standard error with the usage code.
 */
#include "Arguments.h"
#include "Command.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace cli
{
void printOut (const juce::String& text) { std::cout << text << std::endl; }
void printError (const juce::String& text) { std::cerr << text << std::endl; }

bool isHelpFlag (const juce::String& argument) { return argument == "--help" || argument == "-h"; }

namespace
{
    const Command commands[] = {
        { "analyse",
          "[--plot OUT.png] FILE...",
          "decode audio files as the instrument does and print their analysis as JSON",
          analyseDetails,
          runAnalyse },
        { "render",
          "(--notes LIST | --midi FILE) -o OUT [OPTIONS]",
          "play notes through the instrument into a WAV or FLAC file, without a host",
          renderDetails,
          runRender },
        { "presets", "[--json]", "list the factory and user presets with their samples", presetsDetails, runPresets },
        { "inspect", "FILE.ktwx...", "print a preset's settings and sample as JSON", inspectDetails, runInspect },
    };

    void printUsage (bool toError)
    {
        juce::String text = "usage: kettlewax COMMAND [ARGS...]\n\ncommands:\n";
        // Padding to ten columns lines the summaries up; a name of ten or more characters would
        // touch its summary.
        for (const auto& command : commands)
            text << "  " << juce::String (command.name).paddedRight (' ', 10) << command.summary << "\n";
        text << "\nRun 'kettlewax COMMAND --help' for a command's details, 'kettlewax --version' for the version.";

        if (toError)
            printError (text);
        else
            printOut (text);
    }

    // The result points into the static table, so it stays valid for the whole run. Names must
    // match exactly, case included.
    const Command* findCommand (const juce::String& name)
    {
        for (const auto& command : commands)
            if (name == command.name)
                return &command;
        return nullptr;
    }
} // namespace
} // namespace cli

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        // Checked before fromUTF8, which expects valid text. A name before :: is looked up among
        // namespaces and types only, so the local array does not hide the namespace.
        if (! arguments::isValidUtf8 (argv[i]))
        {
            cli::printError ("kettlewax: argument " + juce::String (i) + " is not valid UTF-8 text");
            return cli::exitUsage;
        }
        arguments.add (juce::String::fromUTF8 (argv[i]));
    }

    if (arguments.isEmpty())
    {
        cli::printUsage (true);
        return cli::exitUsage;
    }

    // This has to be a copy, as the next statement removes the element it was read from.
    const auto name = arguments[0];
    arguments.remove (0);

    if (name == "--version" || name == "-V")
    {
        cli::printOut ("kettlewax " JucePlugin_VersionString);
        return cli::exitSuccess;
    }

    if (cli::isHelpFlag (name) || name == "help")
    {
        // With no second word, operator[] gives an empty string, which matches no command, so a
        // plain "help" falls through to the general usage.
        if (const auto* command = cli::findCommand (arguments[0]))
            cli::printOut (juce::String ("usage: kettlewax ") + command->name + " " + command->arguments + "\n\n"
                           + command->details);
        else
            cli::printUsage (false);
        return cli::exitSuccess;
    }

    const auto* command = cli::findCommand (name);
    if (command == nullptr)
    {
        cli::printError ("kettlewax: unknown command '" + name + "'\n");
        cli::printUsage (true);
        return cli::exitUsage;
    }

    // Only a lone flag is answered here; beside other arguments it is passed on to the command.
    if (arguments.size() == 1 && cli::isHelpFlag (arguments[0]))
    {
        cli::printOut (juce::String ("usage: kettlewax ") + command->name + " " + command->arguments + "\n\n"
                       + command->details);
        return cli::exitSuccess;
    }

    // The instrument's processor runs timers and asynchronous updates, which want JUCE set up
    // with this thread as the message thread, as in a host (no window is ever opened).
    const juce::ScopedJuceInitialiser_GUI juce;
    return command->run (arguments);
}
