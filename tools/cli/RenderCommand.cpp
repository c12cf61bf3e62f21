/*
 * Turns command-line options into one offline render: the options are parsed, the notes become a
 * score, the processor is given its sound, and the renderer then feeds audio to an output opened
 * beforehand. The option and sound helpers don't print their errors but fill a shared Failure with
 * message and exit code, which runRender prints once and returns. Inputs are checked before the
 * output is opened, so a bad preset, sample, parameter or note list never gets as far as the
 * output file. With --list-parameters the run stops once the sound is set up and listed.
 */
#include "Command.h"

#include "AudioOutput.h"
#include "OfflineRender.h"
#include "ParameterText.h"
#include "PresetFacts.h"
#include "Score.h"

#include "KettlewaxProcessorProbe.h"
#include "state/ContentFolders.h"
#include "state/FileFormats.h"
#include "state/SampleDecoding.h"
#include "state/StateKeys.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

// `kettlewax render`: the instrument the plug-ins run, played from a note list or a MIDI file
// into an audio file, without a host.

namespace cli
{
const char* const renderDetails =
    "Plays notes through the instrument exactly as a host would and writes the audio.\n"
    "\n"
    "Sound (applied in this order):\n"
    "  --preset P         a .ktwx file, or the name or number ('kettlewax presets') of a preset\n"
    "                     in the factory or user library (default: the instrument's start-up\n"
    "                     preset; with --sample, the default settings)\n"
    "  --sample FILE      an audio file to play instead of the preset's sample; without\n"
    "                     --preset it plays from the default settings, at its recorded pitch\n"
    "                     on note 48, the same on every machine\n"
    "  --set NAME=VALUE   a parameter, by its host name or ID, in the units hosts show\n"
    "                     (e.g. --set \"Delay Time=250ms\" --set \"All FX=off\"); repeatable\n"
    "  --quality Q        how the voices read the sample: linear or high (band-limited);\n"
    "                     default: the preset's (linear when it names none)\n"
    "Notes (one of):\n"
    "  --midi FILE        a Standard MIDI File, type 0 or 1; its tempo map is the host tempo\n"
    "  --notes LIST       NOTE:START:LENGTH in seconds, comma-separated (e.g. 60:0:1.5,64:0.5:1)\n"
    "  --velocity V       velocity of --notes, 1-127 (default 100)\n"
    "  --tempo BPM        host tempo for --notes (default 120)\n"
    "Audio:\n"
    "  -o FILE            .wav (24-bit; --float for 32-bit float) or .flac (24-bit); '-' writes\n"
    "                     WAV to standard output\n"
    "  --rate HZ          sample rate, 8000-192000 (default 48000)\n"
    "  --block N          block size in frames, 1-4096 (default 512)\n"
    "  --tail SECONDS     longest tail after the last note, 0-60 (default 4); the tail ends\n"
    "                     where the output falls below -90 dBFS\n"
    "  --quiet            no progress bar and no summary\n"
    "  --list-parameters  print every parameter's name, ID and current value, then exit\n"
    "\n"
    "The same inputs always give the same bytes. A failed render leaves no output file.\n"
    "Exit status: 0 on success, 1 when an input or the output could not be handled, 2 for a\n"
    "usage error (including an unknown parameter or value).";

namespace
{
    // Holds the options as parsed. An empty string means the option was not given, and later steps
    // branch on that.
    struct RenderOptions
    {
        juce::String preset, sample, midi, notes, output, quality;
        juce::StringArray assignments;
        int velocity = 100;
        double tempo = 120.0, rate = 48000.0, tail = -1.0; // tail < 0: the instrument's own
        int block = 512;
        bool wantFloat = false, quiet = false, listParameters = false;
    };

    // The exit code travels with the message because the two kinds of failure differ: exitUsage
    // for a wrong command line, exitFailure for a file that could not be handled.
    struct Failure
    {
        int code;
        juce::String message;
    };

    // Accepts a number only inside the closed range. The character filter turns down units and
    // words first, so '48k' and 'inf' fail there; value may have been overwritten even when the
    // result is false.
    bool readNumber (const juce::String& text, double minimum, double maximum, double& value)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
            return false;
        value = trimmed.getDoubleValue();
        return std::isfinite (value) && value >= minimum && value <= maximum;
    }

    // Goes through the arguments once, left to right. A repeated option overwrites its earlier
    // value, except --set, whose assignments add up in order. The rules that involve several
    // options are checked after the loop, so the order on the command line doesn't matter to them.
    bool parseOptions (const juce::StringArray& arguments, RenderOptions& options, Failure& failure)
    {
        auto usage = [&failure] (const juce::String& message)
        {
            failure = { exitUsage, message + " (see 'kettlewax render --help')" };
            return false;
        };

        for (int i = 0; i < arguments.size(); ++i)
        {
            const auto& flag = arguments[i];
            // Knowing up front which flags take a value lets one test catch a value missing at the
            // end of the line. A new option with a value must be added here as well as in the
            // chain below, or it is reported as unknown.
            const bool takesValue = flag == "--preset" || flag == "--sample" || flag == "--set" || flag == "--midi"
                                    || flag == "--notes" || flag == "--velocity" || flag == "--tempo" || flag == "-o"
                                    || flag == "--output" || flag == "--rate" || flag == "--block" || flag == "--tail"
                                    || flag == "--quality";

            if (flag == "--float")
                options.wantFloat = true;
            else if (flag == "--quiet" || flag == "-q")
                options.quiet = true;
            else if (flag == "--list-parameters")
                options.listParameters = true;
            else if (! takesValue)
                return usage ("unknown option '" + flag + "'");
            else if (i + 1 >= arguments.size())
                return usage (flag + " needs a value");
            else
            {
                // Steps past the value so the loop doesn't read it as a flag. It is taken whatever
                // it looks like, which is what lets '-o -' through.
                const auto value = arguments[++i];
                double number = 0.0;

                if (flag == "--preset")
                    options.preset = value;
                else if (flag == "--sample")
                    options.sample = value;
                else if (flag == "--set")
                    options.assignments.add (value);
                else if (flag == "--midi")
                    options.midi = value;
                else if (flag == "--quality")
                {
                    if (value != "linear" && value != "high")
                        return usage ("--quality must be linear or high");
                    options.quality = value;
                }
                else if (flag == "--notes")
                    options.notes = value;
                else if (flag == "-o" || flag == "--output")
                    options.output = value;
                else if (flag == "--velocity")
                {
                    if (! readNumber (value, 1, 127, number) || number != std::floor (number))
                        return usage ("--velocity must be a whole number 1-127");
                    options.velocity = (int) number;
                }
                else if (flag == "--tempo")
                {
                    if (! readNumber (value, 20, 300, number))
                        return usage ("--tempo must be 20-300 BPM");
                    options.tempo = number;
                }
                else if (flag == "--rate")
                {
                    if (! readNumber (value, 8000, 192000, number))
                        return usage ("--rate must be 8000-192000 Hz");
                    options.rate = number;
                }
                else if (flag == "--block")
                {
                    if (! readNumber (value, 1, 4096, number) || number != std::floor (number))
                        return usage ("--block must be a whole number 1-4096");
                    options.block = (int) number;
                }
                else if (flag == "--tail")
                {
                    if (! readNumber (value, 0, 60, number))
                        return usage ("--tail must be 0-60 seconds");
                    options.tail = number;
                }
            }
        }

        if (options.listParameters)
            return true;
        // The two tests are equal both when neither source is given and when both are, so one
        // comparison covers the two mistakes.
        if (options.midi.isNotEmpty() == options.notes.isNotEmpty())
            return usage ("give the notes with either --midi FILE or --notes LIST");
        if (options.output.isEmpty())
            return usage ("no output given (-o FILE.wav, FILE.flac or -)");
        return true;
    }

    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** A preset argument names a file when it looks like a path, else a library preset. */
    juce::Result locatePreset (const juce::String& argument, juce::File& file)
    {
        // An existing file wins over a library preset of the same name. Text with a slash or the
        // preset extension is taken as a path even if nothing is there, and the later read reports
        // the problem.
        const auto asFile = fileArgument (argument);
        if (asFile.existsAsFile() || argument.containsChar ('/')
            || argument.endsWithIgnoreCase (fileformats::presetExtension))
        {
            file = asFile;
            return juce::Result::ok();
        }

        // The factory folder is searched first, so its preset wins where both libraries have the
        // name. Names also come before numbers: a preset found here under the name '12' hides
        // position 12.
        for (const auto& folder : { factoryPresetsFolder(), userPresetsFolder() })
        {
            const auto found = findPresetByName (folder, argument);
            if (found.isNotEmpty())
            {
                file = juce::File (found);
                return juce::Result::ok();
            }
        }

        // The position 'kettlewax presets' lists (the MIDI program number).
        const auto list = listAllPresets();
        // Fewer than six digits keeps the value at 99999 or below, well within an int. A longer
        // string of digits falls through to the message about names.
        if (argument.isNotEmpty() && argument.containsOnly ("0123456789") && argument.length() < 6)
        {
            const int index = argument.getIntValue();
            if (index < list.size())
            {
                file = juce::File (list[index]);
                return juce::Result::ok();
            }
            return juce::Result::fail ("no preset number " + argument
                                       + (list.isEmpty() ? juce::String (": the libraries hold none")
                                                         : ": they are numbered 0-" + juce::String (list.size() - 1))
                                       + " (see 'kettlewax presets')");
        }

        return juce::Result::fail ("no preset named '" + argument
                                   + "' in the factory or user library (see 'kettlewax presets')");
    }

    /** soundName says where the settings came from: the preset's name, "defaults" or the
        start-up preset's. */
    bool setUpSound (KettlewaxAudioProcessor& processor,
                     const RenderOptions& options,
                     Failure& failure,
                     juce::String& soundName)
    {
        // Read before anything is changed, so that with neither --preset nor --sample the summary
        // names the preset the instrument started with.
        soundName = partsOf (processor).hostState.getPresetName();
        if (options.preset.isEmpty() && options.sample.isNotEmpty())
        {
            // The start-up preset depends on what is installed on this machine; a sample
            // played from the defaults sounds the same everywhere, at its recorded pitch.
            partsOf (processor).presetLibrary.applyPresetParameters (juce::ValueTree (statekeys::root));
            soundName = "defaults";
        }

        if (options.preset.isNotEmpty())
        {
            juce::File file;
            auto located = locatePreset (options.preset, file);
            juce::ValueTree tree;
            if (located.wasOk())
                located = presetfacts::readPresetTree (file, tree);
            // located carries the first error of two steps, finding the file and reading its tree.
            // The processor's loader runs only if both succeeded; if it refuses, there is no error
            // text and 'not a preset' stands in.
            if (located.failed()
                || ! partsOf (processor).presetLibrary.loadPresetFile (file, file.isAChildOf (factoryPresetsFolder())))
            {
                failure = { exitFailure,
                            "cannot load preset '" + options.preset
                                + "': " + (located.failed() ? located.getErrorMessage() : "not a preset") };
                return false;
            }

            for (const auto& warning : presetfacts::parameterWarnings (tree, processor))
                printError ("kettlewax render: warning: preset '" + file.getFileNameWithoutExtension()
                            + "': " + warning);
            soundName = file.getFileNameWithoutExtension();
        }

        if (options.sample.isNotEmpty())
        {
            const auto file = fileArgument (options.sample);
            // The first test that applies sets the reason, and an empty reason means the file
            // decoded. The file is judged before the store is asked to load it, because no result
            // of that load is looked at here.
            juce::String reason;
            if (file.isDirectory())
                reason = "it is a folder, not a file";
            else if (! file.existsAsFile())
                reason = "no such file";
            else
            {
                // Decoded once here for the reason a file is refused; the instrument's own
                // load below then installs it.
                PreparedSample check;
                const auto decoded = sampledecoding::decodeFile (file, check);
                if (decoded.failed())
                    reason = decoded.getErrorMessage();
            }

            if (reason.isNotEmpty())
            {
                failure = { exitFailure, "cannot load sample '" + options.sample + "': " + reason };
                return false;
            }

            partsOf (processor).sampleStore.loadSampleFromFile (file);
        }

        // Assignments run last and in order, so they override the preset, and a later one
        // overrides an earlier one for the same parameter. The first bad one ends the set-up.
        for (const auto& assignment : options.assignments)
        {
            const auto applied = parametertext::apply (processor, assignment);
            if (applied.failed())
            {
                failure = { exitUsage, "--set " + assignment + ": " + applied.getErrorMessage() };
                return false;
            }
        }
        return true;
    }

    void listParameters (KettlewaxAudioProcessor& processor)
    {
        // Each line is padded into columns: name, ID, current value, then the texts for the
        // normalised values 0 and 1, which are the two ends of the range. Parameters that are not
        // a RangedAudioParameter are left out.
        juce::String text;
        for (auto* candidate : processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (candidate))
                text << parameter->getName (64).paddedRight (' ', 16) << " "
                     << parameter->getParameterID().paddedRight (' ', 10) << " "
                     << parametertext::currentText (*parameter).paddedRight (' ', 12) << " ("
                     << parameter->getText (0.0f, 64).trim() << " to " << parameter->getText (1.0f, 64).trim() << ")\n";
        printOut (text.trimEnd());
    }

    /** A bar on the terminal, shown only once a render has taken a second. */
    class ProgressBar
    {
    public:
        // Without a terminal on standard error the bar stays off, so a log or pipe gets no
        // carriage returns.
        explicit ProgressBar (bool wanted) : enabled (wanted && ::isatty (STDERR_FILENO) != 0) {}

        void update (double fraction)
        {
            if (! enabled)
                return;
            const auto now = juce::Time::getMillisecondCounterHiRes();
            const bool finished = fraction >= 1.0;
            // Three cases draw nothing: the first second, a repeated report of completion, and an
            // update within 100 ms of the last drawing. Completion is exempt from the 100 ms
            // limit, so a bar already on show still reaches 100%.
            if (now - started < 1000.0 || (finished && drawnFinished) || (now - lastDrawn < 100.0 && ! finished))
                return;

            lastDrawn = now;
            drawnFinished = finished;
            drawn = true;
            // At a fraction of 0.5 this gives 20 marks, 20 spaces and ' 50%'. The carriage return
            // without a newline makes the next drawing overwrite this one.
            const int width = 40, filled = (int) std::lround (fraction * width);
            std::fprintf (stderr,
                          "\r[%s%s] %3d%%",
                          juce::String::repeatedString ("#", filled).toRawUTF8(),
                          juce::String::repeatedString (" ", width - filled).toRawUTF8(),
                          (int) std::lround (fraction * 100.0));
            std::fflush (stderr);
        }

        ~ProgressBar()
        {
            // The drawn line is 47 characters: two brackets, 40 places, a space and four for the
            // percentage. 48 spaces wipe it, and the cursor returns to the start for what is
            // printed next.
            if (drawn)
                std::fprintf (stderr, "\r%s\r", juce::String::repeatedString (" ", 48).toRawUTF8());
        }

    private:
        bool enabled, drawn = false, drawnFinished = false;
        double started = juce::Time::getMillisecondCounterHiRes(), lastDrawn = 0.0;
    };
} // namespace

int runRender (const juce::StringArray& arguments)
{
    RenderOptions options;
    Failure failure { exitSuccess, {} };

    // Captures failure by reference, so it reports whatever was stored last; an early return must
    // fill failure first.
    auto fail = [&failure]
    {
        printError ("kettlewax render: " + failure.message);
        return failure.code;
    };

    if (! parseOptions (arguments, options, failure))
        return fail();

    KettlewaxAudioProcessor processor;

    if (options.listParameters)
    {
        juce::String soundName;
        if (! setUpSound (processor, options, failure, soundName))
            return fail();
        listParameters (processor);
        return exitSuccess;
    }

    render::Score score;
    // --velocity and --tempo reach the note list alone and have no effect on a MIDI file. A bad
    // note list is a mistake on the command line and a bad MIDI file is a bad input, hence the two
    // exit codes below.
    const auto scored = options.midi.isNotEmpty()
                            ? render::readMidiFile (fileArgument (options.midi), score)
                            : render::parseNoteList (options.notes, options.velocity, options.tempo, score);
    if (scored.failed())
    {
        failure =
            options.midi.isNotEmpty()
                ? Failure { exitFailure, "cannot read MIDI file '" + options.midi + "': " + scored.getErrorMessage() }
                : Failure { exitUsage, "--notes: " + scored.getErrorMessage() };
        return fail();
    }

    juce::String soundName;
    if (! setUpSound (processor, options, failure, soundName))
        return fail();
    // Applied after setUpSound so that the option outranks the quality a preset may have set. An
    // empty option leaves that setting alone.
    if (options.quality.isNotEmpty())
        partsOf (processor).sampleStore.setReadQuality (options.quality == "high" ? dsp::ReadQuality::high
                                                                                  : dsp::ReadQuality::linear);

    render::OutputFormat format;
    auto outcome = render::formatForFile (options.output, options.wantFloat, format);
    if (outcome.failed())
    {
        failure = { exitUsage, outcome.getErrorMessage() };
        return fail();
    }

    render::AudioOutput output;
    // Opened once the score, the sound and the format are known to be good. The 2 is the number of
    // channels.
    outcome = output.open (options.output, format, options.rate, 2);
    if (outcome.failed())
    {
        failure = { exitFailure, outcome.getErrorMessage() };
        return fail();
    }

    render::RenderSettings settings;
    settings.sampleRate = options.rate;
    settings.blockSize = options.block;
    // Zero is a real choice, no tail, so 'not given' is marked by the negative default and
    // replaced with the processor's own length.
    settings.maximumTailSeconds = options.tail >= 0.0 ? options.tail : processor.getTailLengthSeconds();

    render::RenderStatistics statistics;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    bool rendered = false;
    {
        // The inner block ends the bar's life before anything else is printed; its destructor
        // clears the line the summary would otherwise land on.
        ProgressBar bar (! options.quiet);
        rendered = render::renderScore (
            processor,
            score,
            settings,
            [&output] (const juce::AudioBuffer<float>& audio, int numSamples)
            { return output.write (audio, numSamples); },
            [&bar] (double fraction) { bar.update (fraction); },
            statistics);
    }

    // finish() runs only after a completed render, and its result counts too: an error at that
    // point still fails the command. When the render stopped early, the output's write failure is
    // reported instead.
    outcome = rendered ? output.finish() : output.writeFailure();
    if (outcome.failed())
    {
        failure = { exitFailure, outcome.getErrorMessage() };
        return fail();
    }

    if (! options.quiet)
    {
        const double seconds = (double) statistics.frames / options.rate;
        // The floor of 1 ms keeps the divisor below away from zero on a very short render.
        // Example: 96000 frames at 48000 Hz are 2 s, and 0.5 s of elapsed time gives '4x real
        // time'.
        const double elapsed = std::max (1.0e-3, (juce::Time::getMillisecondCounterHiRes() - started) * 0.001);
        // A peak of 1.0 prints as 0.0 dBFS; silence prints as -200.0, the floor given to the
        // conversion, in place of minus infinity.
        const auto summary =
            (options.output == "-" ? juce::String ("standard output") : options.output) + ": "
            + juce::String (seconds, 2) + " s, " + juce::String (options.rate, 0) + " Hz " + output.describe()
            + ", peak " + juce::String (juce::Decibels::gainToDecibels (statistics.peak, -200.0f), 1) + " dBFS, "
            + juce::String (juce::roundToInt (seconds / elapsed)) + "x real time, "
            + (soundName == "defaults" ? juce::String ("from the defaults") : "preset '" + soundName + "'");
        // With '-' the audio itself goes to standard output, so the summary takes the error path
        // to stay out of the WAV data.
        if (options.output == "-")
            printError (summary);
        else
            printOut (summary);
    }

    return exitSuccess;
}
} // namespace cli
