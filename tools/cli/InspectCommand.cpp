/*
 * Reports on preset files as JSON on standard output, with warnings and errors repeated on
 * standard error. `runInspect` checks the whole command line, then passes the files one by one to
 * `inspectFile`, which reads the preset's tree, describes its sample through `addPitch` and
 * applies its parameters to a processor in order to read them back. One processor serves all
 * files, so each file's values must be applied before they are read.
 */
#include "Command.h"

#include "ParameterText.h"
#include "PresetFacts.h"
#include "KettlewaxProcessorProbe.h"

#include "state/SampleAnalysis.h"
#include "state/SampleDecoding.h"
#include "state/StateKeys.h"

#include <cmath>

// `kettlewax inspect`: a preset's settings and its sample, read without loading it into any
// library or touching the instrument's folders.

namespace cli
{
// The keys named here are the ones set further down, so a change to either needs the other.
const char* const inspectDetails =
    "Prints one JSON object per preset file:\n"
    "  file, path, name      the argument, its full path and the preset's name\n"
    "  skin                  the skin it selects (empty: the built-in look)\n"
    "  quality               how the voices read its sample: linear or high\n"
    "  sample                where its sample comes from: source (embedded, file, samplesFolder,\n"
    "                        missing or none), embedded, name, path, channels, sampleRate,\n"
    "                        length, seconds, and the detected pitchHz and note\n"
    "  parameters            every parameter by ID: name, value and the text a host shows,\n"
    "                        as the instrument would set them from the file\n"
    "  warnings              what the instrument mends as it loads the file: unknown\n"
    "                        parameters, missing ones (defaults) and values out of range\n"
    "                        (clamped); each is also printed on standard error\n"
    "A file that is not a preset gets a JSON object with refused and reason.\n"
    "Exit status: 0 when every file was read, 1 when any was refused, 2 for a usage error.";

namespace
{
    // Adds nothing when there is no sample or it cannot be decoded. A missing `pitchHz` therefore
    // differs from a `pitchHz` of 0, which means the sample was decoded but no pitch was found;
    // `note` is then left out.
    void addPitch (juce::DynamicObject& object, const presetfacts::SampleFacts& facts)
    {
        PreparedSample sample;
        // Starts as a failure, so a preset with neither embedded data nor a file takes the early
        // return below.
        juce::Result decoded = juce::Result::fail ("no sample");
        if (facts.embedded())
            decoded = sampledecoding::decodeFlac (facts.flac, sample);
        else if (facts.file != juce::File())
            decoded = sampledecoding::decodeFile (facts.file, sample);

        if (decoded.failed())
            return;

        sampledecoding::analyse (sample);
        object.setProperty ("pitchHz", (double) sample.pitchHz);
        if (sample.pitchHz > 0.0f)
        {
            // 261.63 Hz lies 9 semitones below 440 Hz, so it gives 69 - 9 = 60, named C4.
            const int nearest = (int) std::lround (69.0 + 12.0 * std::log2 ((double) sample.pitchHz / 440.0));
            object.setProperty ("note", juce::MidiMessage::getMidiNoteName (nearest, true, true, 4));
        }
    }

    // A refused file returns early with `error` set and `warnings` empty. The caller tells the two
    // outcomes apart by whether `error` is empty.
    juce::var inspectFile (KettlewaxAudioProcessor& processor,
                           const juce::String& argument,
                           juce::String& error,
                           juce::StringArray& warnings)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
        // Reference counted: the returned var takes its own reference before this one is dropped.
        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        object->setProperty ("file", argument);
        object->setProperty ("path", file.getFullPathName());

        juce::ValueTree tree;
        const auto read = presetfacts::readPresetTree (file, tree);
        if (read.failed())
        {
            error = read.getErrorMessage();
            object->setProperty ("refused", true);
            object->setProperty ("reason", error);
            return object.get();
        }

        object->setProperty ("refused", false);
        object->setProperty ("name", file.getFileNameWithoutExtension());
        object->setProperty ("skin", tree.getProperty (statekeys::skin).toString());
        // Any other value, or none at all, is reported as linear.
        object->setProperty ("quality",
                             tree.getProperty (statekeys::quality).toString() == statekeys::highQuality ? "high"
                                                                                                        : "linear");

        warnings = presetfacts::parameterWarnings (tree, processor);
        juce::Array<juce::var> warningList;
        for (const auto& warning : warnings)
            warningList.add (warning);
        object->setProperty ("warnings", warningList);

        const auto facts = presetfacts::describeSample (tree, file.getParentDirectory());
        juce::DynamicObject::Ptr sample (new juce::DynamicObject());
        presetfacts::addTo (*sample, facts);
        addPitch (*sample, facts);
        object->setProperty ("sample", sample.get());

        // The instrument's own reading of the values: defaults for missing ones, ranges
        // applied. Only parameters are set; no sample is loaded.
        partsOf (processor).presetLibrary.applyPresetParameters (tree);
        juce::DynamicObject::Ptr parameters (new juce::DynamicObject());
        // Reads back what was just applied. As the processor still carried the previous file's
        // settings until then, this loop cannot move above that call.
        for (auto* candidate : processor.getParameters())
        {
            // Only ranged parameters offer the ID and the conversion used below; others are
            // skipped.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (candidate);
            if (parameter == nullptr)
                continue;

            juce::DynamicObject::Ptr entry (new juce::DynamicObject());
            entry->setProperty ("name", parameter->getName (64));
            // The stored value runs from 0 to 1 and is converted to the parameter's own units: on
            // a linear range of 0 to 200, 0.25 becomes 50.
            entry->setProperty ("value", (double) parameter->convertFrom0to1 (parameter->getValue()));
            entry->setProperty ("text", parametertext::currentText (*parameter));
            parameters->setProperty (parameter->getParameterID(), entry.get());
        }
        object->setProperty ("parameters", parameters.get());
        return object.get();
    }
} // namespace

// Options are rejected before any file is opened, so a wrong one at the end of the line still
// prints no JSON. A file whose name starts with a dash can be given as ./-name.
int runInspect (const juce::StringArray& arguments)
{
    juce::StringArray files;
    for (const auto& argument : arguments)
    {
        if (argument.startsWith ("-"))
        {
            printError ("kettlewax inspect: unknown option '" + argument + "' (see 'kettlewax inspect --help')");
            return exitUsage;
        }
        files.add (argument);
    }

    if (files.isEmpty())
    {
        printError ("kettlewax inspect: no preset files given\nusage: kettlewax inspect FILE.ktwx...");
        return exitUsage;
    }

    // Built only after the usage checks, so a wrong command line never constructs it.
    KettlewaxAudioProcessor processor;
    int status = exitSuccess;
    for (const auto& file : files)
    {
        juce::String error;
        juce::StringArray warnings;
        // The flag puts each object on a single line, giving one line of output per file.
        printOut (juce::JSON::toString (inspectFile (processor, file, error, warnings), true));
        for (const auto& warning : warnings)
            printError ("kettlewax inspect: warning: '" + file + "': " + warning);
        // A refused file does not stop the rest; the failure status stays set even if later files
        // succeed.
        if (error.isNotEmpty())
        {
            printError ("kettlewax inspect: cannot read '" + file + "': " + error);
            status = exitFailure;
        }
    }
    return status;
}
} // namespace cli
