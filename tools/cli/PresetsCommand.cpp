/*
 * Walks the combined list of factory and user presets, tries to read each file, and reports the
 * result as JSON objects or as an aligned table. JSON goes out inside the loop as soon as a file
 * is read, whereas the table is collected in rows first, since its column widths depend on the
 * whole list. An unreadable file is reported in its place and turns the exit status to failure,
 * but the listing carries on.
 */
#include "Command.h"

#include "PresetFacts.h"

#include "state/ContentFolders.h"

#include <algorithm>
#include <vector>

// `kettlewax presets`: the factory and user libraries in the order the instrument's preset
// list (and MIDI program changes) number them.

namespace cli
{
const char* const presetsDetails =
    "Lists every preset of the factory library, then the user's, in the instrument's order:\n"
    "the position (the MIDI program number), the name, the sample's name and length and\n"
    "whether the sample is embedded, and the file. 'kettlewax render --preset N' takes the\n"
    "position.\n"
    "  --json    one JSON object per preset instead: index, library, name, file and sample\n"
    "            (source, embedded, name, path, channels, sampleRate, length, seconds), or\n"
    "            refused and reason for a file that is not a preset\n"
    "Exit status: 0 when every preset could be read, 1 when any could not, 2 for a usage error.";

// Options are checked before the folders are looked at, so a wrong one prints nothing but the
// error.
int runPresets (const juce::StringArray& arguments)
{
    bool json = false;
    for (const auto& argument : arguments)
    {
        if (argument == "--json")
            json = true;
        else
        {
            printError ("kettlewax presets: unknown option '" + argument + "' (see 'kettlewax presets --help')");
            return exitUsage;
        }
    }

    const auto factory = factoryPresetsFolder();
    const auto user = userPresetsFolder();
    const auto list = listAllPresets();
    int status = exitSuccess;

    // Rows hold finished text, so the printing pass needs no file access.
    struct Row
    {
        juce::String library;
        int index;
        juce::String name, sample, relative;
    };
    std::vector<Row> rows;

    for (int index = 0; index < list.size(); ++index)
    {
        const juce::File file (list[index]);
        // The list carries paths alone, so the library is worked out from the location: whatever
        // does not lie below the factory folder counts as the user's.
        const juce::String library = file.isAChildOf (factory) ? "factory" : "user";

        juce::ValueTree tree;
        const auto read = presetfacts::readPresetTree (file, tree);
        if (read.failed())
            status = exitFailure;
        // After a failed read the facts stay at their defaults; both output forms test
        // read.failed() before they look at them.
        const auto facts =
            read.wasOk() ? presetfacts::describeSample (tree, file.getParentDirectory()) : presetfacts::SampleFacts {};

        if (json)
        {
            juce::DynamicObject::Ptr object (new juce::DynamicObject());
            object->setProperty ("index", index);
            object->setProperty ("library", library);
            object->setProperty ("name", file.getFileNameWithoutExtension());
            object->setProperty ("file", file.getFullPathName());
            if (read.failed())
            {
                object->setProperty ("refused", true);
                object->setProperty ("reason", read.getErrorMessage());
            }
            else
            {
                juce::DynamicObject::Ptr sample (new juce::DynamicObject());
                presetfacts::addTo (*sample, facts);
                object->setProperty ("sample", sample.get());
            }
            // The true asks JUCE for single-line output, so a reader can take the listing one line
            // at a time.
            printOut (juce::JSON::toString (object.get(), true));
            continue;
        }

        juce::String sampleText;
        if (read.failed())
            sampleText = "unreadable: " + read.getErrorMessage();
        else if (facts.source == "none")
            sampleText = "no sample";
        else if (facts.source == "missing")
            sampleText = "sample '" + facts.name + "' not found";
        else
            sampleText = "'" + facts.name + "' " + juce::String (facts.seconds(), 2) + " s"
                         + (facts.embedded() ? ", embedded" : ", " + facts.file.getFullPathName());

        rows.push_back ({ library,
                          index,
                          file.getFileNameWithoutExtension(),
                          sampleText,
                          file.getRelativePathFrom (library == "factory" ? factory : user) });
    }

    // Columns as wide as their longest entry, so long names keep the table straight.
    int nameWidth = 0, sampleWidth = 0;
    for (const auto& row : rows)
    {
        nameWidth = std::max (nameWidth, row.name.length());
        sampleWidth = std::max (sampleWidth, row.sample.length());
    }

    // A heading is printed where the library differs from the previous row's, which gives one per
    // library as long as the list keeps each library's presets together. The empty start value
    // makes the first row differ too, and leaves out the blank line before it.
    juce::String lastLibrary;
    for (const auto& row : rows)
    {
        if (row.library != lastLibrary)
        {
            printOut ((lastLibrary.isEmpty() ? "" : "\n") + juce::String (row.library == "factory" ? "Factory" : "User")
                      + " presets (" + (row.library == "factory" ? factory : user).getFullPathName() + "):");
            lastLibrary = row.library;
        }
        // Positions are right-aligned in four places, so 7 prints as three spaces and a 7. The
        // path is last and needs no padding.
        printOut (juce::String (row.index).paddedLeft (' ', 4) + "  " + row.name.paddedRight (' ', nameWidth) + "  "
                  + row.sample.paddedRight (' ', sampleWidth) + "  " + row.relative);
    }

    // JSON mode stays silent for an empty list, since a sentence would break a reader that expects
    // objects. The status is still success, as no read failed.
    if (list.isEmpty() && ! json)
        printOut ("No presets: the factory library (" + factory.getFullPathName() + ") and your folder ("
                  + user.getFullPathName() + ") hold none.");

    return status;
}
} // namespace cli
