/*
 * Turns command-line arguments into a list of files, analyses them one after another and prints
 * one line of JSON for each. A failure travels two ways: as a refusal object that is printed like
 * any other result, and as an error text that the caller turns into a message and a failing exit
 * status. A refused file does not stop those after it. Usage errors are found before any file is
 * opened, so they print no JSON.
 */
#include "AnalysisPlot.h"
#include "Command.h"

#include "state/SampleAnalysis.h"
#include "state/SampleDecoding.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// `kettlewax analyse`: the instrument's own decoding and analysis, so what it prints is what
// the instrument would install (a sample's root note above all).

namespace cli
{
// The keys described here are set by hand in refusal and analyseFile, so renaming or adding one
// means changing both places.
const char* const analyseDetails =
    "Loads each FILE exactly as the instrument loads a sample (decoding, dead-channel repair,\n"
    "loudness normalisation, pitch detection, sustain loop, start offset) and prints one JSON\n"
    "object per file on its own line:\n"
    "  file, path      the argument and its full path\n"
    "  refused         true when the file could not be loaded; reason then says why\n"
    "  name            the sample name the instrument would show\n"
    "  channels, sampleRate, length (playable samples), seconds\n"
    "  replacedSamples decoded samples that were NaN or infinite and were set to 0\n"
    "  gain, gainDb    the loudness normalisation applied\n"
    "  pitchHz         detected fundamental, 0 when none was found\n"
    "  note, midiNote, cents   nearest equal-tempered note (A4 = 440 Hz) and the deviation\n"
    "                  from it; null when no pitch was found\n"
    "  loopStart, loopLength   the sustain loop in samples (length 0: no loop)\n"
    "  loopPitchHz     the pitch a held note keeps in the loop, measured round its wrap; set\n"
    "                  beside pitchHz it shows attack and loop agree; null when there is no loop\n"
    "  startOffset     the sample at which notes start\n"
    "--plot OUT.png (one FILE only) also draws the waveform with the start offset, the sustain\n"
    "loop and its crossfades, and the pitch, note, cents and gain.\n"
    "\n"
    "Exit status: 0 when every file was analysed, 1 when any was refused, 2 for a usage error.";

namespace
{
    // Adds to the object already begun, so a refused line still carries its file and path. The
    // returned var holds its own reference, which keeps the object alive after the local pointer
    // is gone.
    juce::var refusal (juce::DynamicObject::Ptr object, const juce::String& reason)
    {
        object->setProperty ("refused", true);
        object->setProperty ("reason", reason);
        return object.get();
    }

    // The error must arrive empty, since any text in it counts as a refusal; it is still empty on
    // return when the file was analysed.
    juce::var analyseFile (const juce::String& argument, juce::String& error)
    {
        // An absolute argument is used as it stands; a relative one is resolved against the
        // working directory.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        object->setProperty ("file", argument);
        object->setProperty ("path", file.getFullPathName());

        // Folders are tested first because existsAsFile is false for them too, and they would be
        // reported as missing.
        if (file.isDirectory())
            error = "it is a folder, not a file";
        else if (! file.existsAsFile())
            error = "no such file";

        PreparedSample sample;
        if (error.isEmpty())
        {
            const auto decoded = sampledecoding::decodeFile (file, sample);
            if (decoded.failed())
                error = decoded.getErrorMessage();
        }

        // Path errors and decoding errors meet here, before any analysis touches a sample that was
        // not filled.
        if (error.isNotEmpty())
            return refusal (object, error);

        sampledecoding::analyse (sample);
        const int startOffset = findStartOffset (sample.buffer, sample.sampleRate);
        // The buffer's last sample is not counted as playable: 48001 samples at 48000 Hz give a
        // length of 48000 and exactly 1 second.
        const int length = sample.buffer.getNumSamples() - 1;

        object->setProperty ("refused", false);
        object->setProperty ("name", file.getFileNameWithoutExtension());
        object->setProperty ("channels", sample.buffer.getNumChannels());
        object->setProperty ("sampleRate", sample.sampleRate);
        object->setProperty ("length", length);
        object->setProperty ("seconds", length / sample.sampleRate);
        object->setProperty ("replacedSamples", sample.replacedSamples);
        object->setProperty ("gain", (double) sample.gain);
        // The floor of -200 dB keeps the figure finite for a gain of 0, as JSON has no infinity.
        object->setProperty ("gainDb", (double) juce::Decibels::gainToDecibels (sample.gain, -200.0f));
        object->setProperty ("pitchHz", (double) sample.pitchHz);

        if (sample.pitchHz > 0.0f)
        {
            // Twelve steps to the octave, counted from A4 = 69. 450 Hz gives about 69.39, so the
            // nearest note is 69 and the deviation about +38.9 cents. Rounding to the nearest note
            // keeps cents within -50 to 50.
            const double midi = 69.0 + 12.0 * std::log2 ((double) sample.pitchHz / 440.0);
            const int nearest = (int) std::lround (midi);
            object->setProperty ("note", juce::MidiMessage::getMidiNoteName (nearest, true, true, 4));
            object->setProperty ("midiNote", nearest);
            object->setProperty ("cents", 100.0 * (midi - nearest));
        }
        else
        {
            // An empty var is written as null, so the keys are present whether or not a pitch was
            // found.
            object->setProperty ("note", juce::var());
            object->setProperty ("midiNote", juce::var());
            object->setProperty ("cents", juce::var());
        }

        object->setProperty ("loopStart", sample.loopStart);
        object->setProperty ("loopLength", sample.loopLength);
        const float heldHz = loopPitch (sample.loop, sample.loopLength, sample.sampleRate, sample.pitchHz);
        // Zero means that no loop pitch was found and is printed as null, unlike pitchHz, which
        // stays 0.
        object->setProperty ("loopPitchHz", heldHz > 0.0f ? juce::var ((double) heldHz) : juce::var());
        object->setProperty ("startOffset", startOffset);
        return object.get();
    }
} // namespace

int runAnalyse (const juce::StringArray& arguments)
{
    juce::StringArray files;
    juce::String plot;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // After a bare "--" everything is a file name, even with a leading dash. Before it, --plot
        // takes the next argument whatever it looks like, and a repeated --plot replaces the
        // earlier one. As the last argument it has no value and falls through to the unknown
        // option branch. A single "-" counts as a file name.
        if (! optionsEnded && argument == "--")
            optionsEnded = true;
        else if (! optionsEnded && argument == "--plot" && i + 1 < arguments.size())
            plot = arguments[++i];
        else if (! optionsEnded && argument.startsWith ("-") && argument != "-")
        {
            printError ("kettlewax analyse: unknown option '" + argument + "' (see 'kettlewax analyse --help')");
            return exitUsage;
        }
        else
            files.add (argument);
    }

    if (files.isEmpty())
    {
        printError ("kettlewax analyse: no files given\nusage: kettlewax analyse FILE...");
        return exitUsage;
    }

    // Checked once all arguments are read, because files may follow --plot.
    if (plot.isNotEmpty() && files.size() != 1)
    {
        printError ("kettlewax analyse: --plot draws one file; give exactly one");
        return exitUsage;
    }

    // Only ever moves from success to failure, so a good file later in the list does not hide an
    // earlier refusal.
    int status = exitSuccess;
    for (const auto& file : files)
    {
        juce::String error;
        // Printed before the error is looked at, since a refused file gets its JSON line as well.
        // The second argument of toString keeps the object on one line.
        printOut (juce::JSON::toString (analyseFile (file, error), true));

        if (error.isNotEmpty())
        {
            printError ("kettlewax analyse: cannot load '" + file + "': " + error);
            status = exitFailure;
        }
        else if (plot.isNotEmpty())
        {
            // Reached only when the file was analysed. If drawing fails, the JSON is already out
            // and just the exit status and the message tell of it.
            const auto cwd = juce::File::getCurrentWorkingDirectory();
            const auto drawn = analysisplot::writePlot (cwd.getChildFile (file), cwd.getChildFile (plot));
            if (drawn.failed())
            {
                printError ("kettlewax analyse: cannot draw '" + plot + "': " + drawn.getErrorMessage());
                status = exitFailure;
            }
        }
    }

    return status;
}
} // namespace cli
