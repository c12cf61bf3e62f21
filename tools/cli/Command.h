#pragma once

#include <juce_core/juce_core.h>

/*  The subcommands of the `kettlewax` tool. Each gets the arguments that follow its name and
    returns the process exit code. Adding a command means writing its run function and one
    line in Main.cpp's table.
*/
namespace cli
{
enum ExitCode
{
    exitSuccess = 0,
    exitFailure = 1, // the command ran, but some input could not be handled
    exitUsage = 2 // the command line itself was wrong
};

struct Command
{
    const char* name;
    const char* arguments; // as shown in the usage line
    const char* summary;
    const char* details; // shown by `kettlewax NAME --help`
    int (*run) (const juce::StringArray& arguments);
};

void printOut (const juce::String& text);
void printError (const juce::String& text);
bool isHelpFlag (const juce::String& argument);

int runAnalyse (const juce::StringArray& arguments);
extern const char* const analyseDetails;

int runRender (const juce::StringArray& arguments);
extern const char* const renderDetails;

int runPresets (const juce::StringArray& arguments);
extern const char* const presetsDetails;

int runInspect (const juce::StringArray& arguments);
extern const char* const inspectDetails;
} // namespace cli
