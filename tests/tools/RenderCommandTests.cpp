/*
 * Renders notes to audio files with the command-line program, reads the files back and measures
 * them. Small helpers find the onset, cut out a segment for pitch detection and sum energy, while
 * writeMidiFile makes the MIDI input. The fixture gives each test a temporary folder, and two
 * parameterised fixtures run a table of good inputs and a table of refusals through one body each.
 * Most checks are on time, pitch or energy with a tolerance; where repeatability matters, whole
 * files are compared byte for byte. Refusals are judged by exit code, message and the absence of
 * new files.
 */
#include "tools/ToolRunner.h"

#include "state/SampleAnalysis.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// `kettlewax render` run as a program: what it writes, and what it refuses.

namespace
{
using toolrunner::readAudio;
using toolrunner::runTool;

// The built-in tone is a middle C on note 60; a file's recorded pitch plays on note 48.
constexpr double builtInToneHz = 261.6255653;
// Two separate arguments. The value holds a space but needs no quotes, because each list entry is
// passed as one argument.
const juce::StringArray dryChain { "--set", "All FX=off" };

// Equal temperament: each semitone multiplies the frequency by the twelfth root of 2. For example
// noteHz (220.0, 48, 60) is twelve semitones up, so 440 Hz.
double noteHz (double rootHz, int rootNote, int note) { return rootHz * std::pow (2.0, (note - rootNote) / 12.0); }

// Cuts [from, to) seconds out and mixes it to one channel. The gain of 0.5 makes the mix an
// average for stereo input; a mono file would come out at half level. The start must lie inside
// the audio, since only the end is clamped.
juce::AudioBuffer<float> monoSegment (const juce::AudioBuffer<float>& audio, double rate, double from, double to)
{
    const int start = (int) (from * rate), length = (int) ((to - from) * rate);
    // One sample longer than the copied range, so the buffer is not empty even for a zero length.
    // The clear matters because addFrom adds to what is there, and the part past the end of the
    // audio stays silent.
    juce::AudioBuffer<float> mono (1, length + 1);
    mono.clear();
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        mono.addFrom (0, 0, audio, channel, start, juce::jmin (length, audio.getNumSamples() - start), 0.5f);
    return mono;
}

// Walks frame by frame with the channels in the inner loop, so the result is the earliest loud
// sample of either side. The default threshold of 0.01 is -40 dBFS. Silence gives -1.0, which lies
// outside the tolerance of the onset checks and so fails them.
double firstLoudSecond (const juce::AudioBuffer<float>& audio, double rate, float threshold = 0.01f)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            if (std::abs (audio.getSample (channel, i)) > threshold)
                return i / rate;
    return -1.0;
}

// Catches NaN as well as infinity, which a plain peak comparison could let through. An empty
// buffer counts as finite, so length needs its own check.
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (channel, i)))
                return false;
    return true;
}

struct TempoPoint
{
    // Counted from the start of the file, not from the previous tempo point.
    int tick;
    double bpm;
};

struct MidiNote
{
    // The tests fill this by position: start, length, key. { 480, 720, 60 } starts on tick 480 and
    // ends on tick 1200.
    int tick, lengthTicks, note;
};

/** A Standard MIDI File at 480 ticks per quarter: type 0 has everything in one track,
    type 1 the tempo map in the first track and the notes in the second. */
void writeMidiFile (const juce::File& file,
                    int type,
                    const std::vector<TempoPoint>& tempi,
                    const std::vector<MidiNote>& notes,
                    int program = -1)
{
    juce::MidiMessageSequence tempoTrack, noteTrack;
    // Added before the notes, so at tick 0 it stays ahead of a note that starts there too and the
    // preset is chosen first. The default of -1 writes no program change.
    if (program >= 0)
        noteTrack.addEvent (juce::MidiMessage::programChange (1, program), 0);
    for (const auto& point : tempi)
    {
        // The tempo event stores whole microseconds per quarter note: 60.0e6 / 120 gives 500000,
        // and 60 BPM gives 1000000.
        auto message = juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / point.bpm));
        // Unlike the notes below, which pass their tick to addEvent, this message carries the tick
        // itself.
        message.setTimeStamp (point.tick);
        tempoTrack.addEvent (message);
    }
    for (const auto& note : notes)
    {
        noteTrack.addEvent (juce::MidiMessage::noteOn (1, note.note, (juce::uint8) 100), note.tick);
        noteTrack.addEvent (juce::MidiMessage::noteOff (1, note.note), note.tick + note.lengthTicks);
    }

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    if (type == 0)
    {
        // The offset of 0.0 keeps the ticks as they are. The merge brings in copies of the note
        // events, so the note-ons are matched to their note-offs again afterwards.
        tempoTrack.addSequence (noteTrack, 0.0);
        tempoTrack.updateMatchedPairs();
        midi.addTrack (tempoTrack);
    }
    else
    {
        midi.addTrack (tempoTrack);
        midi.addTrack (noteTrack);
    }

    // FileOutputStream appends to an existing file. Some tests write the same name twice, so
    // without the delete the second MIDI file would follow the first in one file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed ASSERT returns from this helper only, not from the test that called it, and it
    // needs the helper to return void. The stream closes on return, so the file is complete before
    // the program reads it.
    ASSERT_TRUE (midi.writeTo (out, type));
}

class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here covers the derived parameterised fixtures as well.
        if (! toolrunner::findTool().existsAsFile())
            GTEST_SKIP() << "the kettlewax program has not been built";
    }

    testhelpers::TemporaryFolder temp;
    juce::File at (const juce::String& name) const { return temp.folder.getChildFile (name); }
};

//==============================================================================
struct RenderCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* name;
    const char* input; // "notes", "midi0", "midi1" or "sample"
    double rate;
    const char* output; // file name; the extension picks the format
    bool floatWav;
    int note;
    // Checked to within one percent. A semitone is about six percent, so playing a neighbouring
    // key fails.
    double expectedHz;
    // For "notes" and "sample" this is also the start time put on the command line. The MIDI cases
    // must say 0.5, because their note is written at a fixed tick.
    double onsetSeconds;
};

class RenderTable
    : public RenderCommand
    , public ::testing::WithParamInterface<RenderCase>
{
};
} // namespace

// Builds the command line from one table row, runs it, then checks the file in order: format,
// onset, pitch, length and a quiet end.
TEST_P (RenderTable, PlaysTheNoteAtItsPitchAndEndsItsTail)
{
    const auto& c = GetParam();
    juce::StringArray arguments { "render", "--rate", juce::String (c.rate, 0), "-o", at (c.output).getFullPathName(),
                                  "--quiet" };
    arguments.addArray (dryChain);

    const juce::String input (c.input);
    // The first table row gives "60:0.25:0.6": key 60, starting at 0.25 s and lasting 0.6 s.
    if (input == "notes" || input == "sample")
        arguments.addArray ({ "--notes", juce::String (c.note) + ":" + juce::String (c.onsetSeconds) + ":0.6" });
    if (input == "sample")
    {
        // The recorded pitch of 220 Hz plays on note 48, so the row's note 60 should sound an
        // octave higher, at 440 Hz.
        toolrunner::writeSineWav (at ("a220.wav"), 1, 96000, 220.0);
        arguments.addArray ({ "--sample", at ("a220.wav").getFullPathName() });
    }
    if (input.startsWith ("midi"))
    {
        // 120 BPM: the note starts on beat 2 (0.5 s) and lasts a beat and a half.
        writeMidiFile (at ("in.mid"), input == "midi0" ? 0 : 1, { { 0, 120.0 } }, { { 480, 720, c.note } });
        arguments.addArray ({ "--midi", at ("in.mid").getFullPathName() });
    }
    if (c.floatWav)
        arguments.add ("--float");

    const auto run = runTool (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.isEmpty()) << "--quiet prints nothing: " << run.out;

    double rate = 0.0;
    // readAudio writes the file's rate into the second argument, so rate is valid only after this
    // call.
    const auto audio = readAudio (at (c.output), rate);
    ASSERT_EQ (rate, c.rate);
    ASSERT_EQ (audio.getNumChannels(), 2);
    EXPECT_TRUE (allFinite (audio));

    const double onset = firstLoudSecond (audio, rate);
    EXPECT_NEAR (onset, c.onsetSeconds, 0.02);

    // The window runs from 50 ms to 450 ms after the onset. That skips the attack and ends before
    // the release of a 0.6 s note, so the pitch is measured on the held part.
    const auto segment = monoSegment (audio, rate, c.onsetSeconds + 0.05, c.onsetSeconds + 0.45);
    EXPECT_NEAR (detectPitch (segment, rate), c.expectedHz, c.expectedHz * 0.01);

    // The tail stops where the output falls below -90 dBFS, well before the 4-second limit
    // for a dry sound, and the file ends there.
    const double seconds = audio.getNumSamples() / rate;
    // For an onset of 0.25 s the file must last between 0.85 s and 1.85 s. The MIDI note is
    // longer, 720 ticks or 0.75 s, but fits the same bounds.
    EXPECT_LT (seconds, c.onsetSeconds + 0.6 + 1.0);
    EXPECT_GT (seconds, c.onsetSeconds + 0.6);
    // The file ends where the sound does: a release that ramps to nothing may reach the very
    // end (nothing after it is audible), so it is its last millisecond that must be quiet.
    float lastPeak = 0.0f;
    // The last millisecond is 48 samples at 48 kHz, and 44 at 44.1 kHz after truncation. The limit
    // of 1.0e-3 is -60 dBFS, looser than the level that ends the tail.
    for (int channel = 0; channel < 2; ++channel)
        lastPeak = juce::jmax (
            lastPeak,
            audio.getMagnitude (channel, audio.getNumSamples() - (int) (0.001 * rate), (int) (0.001 * rate)));
    EXPECT_LT (lastPeak, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (
    Inputs,
    RenderTable,
    ::testing::Values (
        RenderCase { "notesWav48k", "notes", 48000.0, "out.wav", false, 60, builtInToneHz, 0.25 },
        RenderCase { "notesFlac44k", "notes", 44100.0, "out.flac", false, 72, noteHz (builtInToneHz, 60, 72), 0.1 },
        RenderCase { "notesFloatWav96k", "notes", 96000.0, "out.wav", true, 67, noteHz (builtInToneHz, 60, 67), 0.0 },
        RenderCase { "midiType0At48k", "midi0", 48000.0, "out.wav", false, 64, noteHz (builtInToneHz, 60, 64), 0.5 },
        RenderCase { "midiType1At44k", "midi1", 44100.0, "out.flac", false, 55, noteHz (builtInToneHz, 60, 55), 0.5 },
        RenderCase { "sampleFileAt96k", "sample", 96000.0, "out.wav", false, 60, noteHz (220.0, 48, 60), 0.2 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (RenderCommand, FollowsTheMidiFilesTempoMap)
{
    // 120 BPM for two beats (1 s), then 60 BPM: tick 1440 is one slow beat later, at 2 s
    // (it would be 1.5 s without the tempo change).
    for (int type : { 0, 1 })
    {
        // Both file types hold the same events, so both must give the same timing although type 1
        // keeps the tempo map in a track of its own.
        writeMidiFile (at ("map.mid"), type, { { 0, 120.0 }, { 960, 60.0 } }, { { 0, 240, 60 }, { 1440, 240, 67 } });
        const auto run = runTool ({ "render",
                                    "--midi",
                                    at ("map.mid").getFullPathName(),
                                    "-o",
                                    at ("map.wav").getFullPathName(),
                                    "--quiet",
                                    "--set",
                                    "All FX=off" });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        double rate = 0.0;
        const auto audio = readAudio (at ("map.wav"), rate);
        ASSERT_GT (rate, 0.0);

        // The first note (0.25 s at 120 BPM) has died away by 1.9 s; the second starts at 2 s.
        const int from = (int) (1.9 * rate);
        // Holds what follows 1.9 s, so the render has to be longer than that. Searching the whole
        // file would find the first note instead.
        juce::AudioBuffer<float> later (2, audio.getNumSamples() - from);
        for (int channel = 0; channel < 2; ++channel)
            later.copyFrom (channel, 0, audio, channel, from, later.getNumSamples());
        // Adds back the time cut off above. If the second note were missing, the search would
        // return -1.0 and the sum of 0.9 would fail.
        EXPECT_NEAR (1.9 + firstLoudSecond (later, rate), 2.0, 0.02) << "type " << type;
    }
}

TEST_F (RenderCommand, PassesTheTempoToTheInstrumentAsTheHostTempo)
{
    // A tempo-synced delay repeats at a division of the host tempo, so the same notes at two
    // tempi (same seconds) sound different; the same tempo given twice sounds the same.
    auto renderAt = [this] (double bpm, const juce::String& name)
    {
        // Turns the fixed 0.1 s start and length into ticks for each tempo: 48 ticks at 60 BPM and
        // 144 at 180 BPM. The notes then fall at the same seconds, and only the delay can tell the
        // tempi apart.
        const double secondsPerTick = 60.0 / bpm / 480.0;
        writeMidiFile (at (name + ".mid"),
                       1,
                       { { 0, bpm } },
                       { { (int) std::lround (0.1 / secondsPerTick), (int) std::lround (0.1 / secondsPerTick), 60 } });
        const auto run = runTool ({ "render",
                                    "--midi",
                                    at (name + ".mid").getFullPathName(),
                                    "-o",
                                    at (name + ".wav").getFullPathName(),
                                    "--quiet",
                                    "--set",
                                    "dlSync=on",
                                    "--set",
                                    "dlPower=on",
                                    "--tail",
                                    "3" });
        // An EXPECT, because ASSERT cannot be used in a lambda that returns a value.
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return at (name + ".wav");
    };

    const auto slow = renderAt (60.0, "slow"), fast = renderAt (180.0, "fast"),
               slowAgain = renderAt (60.0, "slowAgain");
    double rate = 0.0;
    const auto slowAudio = readAudio (slow, rate);
    const auto fastAudio = readAudio (fast, rate);
    ASSERT_GT (slowAudio.getNumSamples(), 0);
    // Different lengths already count as different sound. memcmp runs only when the lengths are
    // equal, so its byte count fits both buffers.
    EXPECT_FALSE (slowAudio.getNumSamples() == fastAudio.getNumSamples()
                  && std::memcmp (slowAudio.getReadPointer (0),
                                  fastAudio.getReadPointer (0),
                                  sizeof (float) * (size_t) slowAudio.getNumSamples())
                         == 0);
    // The whole files are compared here, header included, not just the samples.
    juce::MemoryBlock slowBytes, slowAgainBytes;
    ASSERT_TRUE (slow.loadFileAsData (slowBytes) && slowAgain.loadFileAsData (slowAgainBytes));
    EXPECT_TRUE (slowBytes == slowAgainBytes);
}

TEST_F (RenderCommand, SameInputsGiveTheSameBytesInEveryFormat)
{
    writeMidiFile (at ("chord.mid"),
                   1,
                   { { 0, 100.0 } },
                   { { 0, 960, 48 }, { 0, 960, 55 }, { 240, 720, 64 }, { 480, 480, 67 } });

    for (const juce::String name : { "a.wav", "a.flac" })
    {
        juce::MemoryBlock first, second;
        // Both runs write to the same path, so each result is loaded into memory before the next
        // run replaces it.
        for (auto* block : { &first, &second })
        {
            const auto run = runTool ({ "render",
                                        "--midi",
                                        at ("chord.mid").getFullPathName(),
                                        "--block",
                                        "333",
                                        "-o",
                                        at (name).getFullPathName(),
                                        "--quiet" });
            ASSERT_EQ (run.exitCode, 0) << run.err;
            ASSERT_TRUE (at (name).loadFileAsData (*block));
        }
        // Keeps two empty or header-only files from passing as equal.
        EXPECT_GT (first.getSize(), 1000u);
        EXPECT_TRUE (first == second) << name;
    }

    // Standard output carries the same WAV bytes as the file.
    const auto piped = runTool ({ "render", "--midi", at ("chord.mid").getFullPathName(), "--block", "333", "-o", "-" },
                                {},
                                at ("piped.wav"));
    ASSERT_EQ (piped.exitCode, 0) << piped.err;
    // Standard output carries the audio here, so a summary printed there would corrupt it.
    EXPECT_TRUE (piped.err.contains ("peak")) << "the summary goes to the error stream: " << piped.err;
    juce::MemoryBlock file, pipe;
    // a.wav is left over from the loop above. The comparison holds only while the piped render
    // uses the same MIDI file, block size and default settings.
    ASSERT_TRUE (at ("a.wav").loadFileAsData (file));
    ASSERT_TRUE (at ("piped.wav").loadFileAsData (pipe));
    EXPECT_TRUE (file == pipe);
}

TEST_F (RenderCommand, BlockSizeDoesNotMoveTheNotes)
{
    // 0.3 s is sample 14400 at 48 kHz. With blocks of 4096 it falls inside the fourth block, and a
    // note moved back to that block's start at 12288 would sound at 0.256 s, outside the
    // tolerance.
    for (const juce::String block : { "1", "64", "4096" })
    {
        const auto run = runTool ({ "render",
                                    "--notes",
                                    "60:0.3:0.2",
                                    "--block",
                                    block,
                                    "-o",
                                    at ("b.wav").getFullPathName(),
                                    "--quiet",
                                    "--set",
                                    "All FX=off" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        double rate = 0.0;
        // The rate is given as a number because readAudio fills the variable while the arguments
        // are being evaluated, and their order is not fixed. 48000 is the program's default rate.
        EXPECT_NEAR (firstLoudSecond (readAudio (at ("b.wav"), rate), 48000.0), 0.3, 0.01) << "block " << block;
    }
}

TEST_F (RenderCommand, PrintsAOneLineSummary)
{
    // No rate or format option is given, so the summary also pins the defaults: 48000 Hz and
    // 24-bit.
    const auto run = runTool ({ "render", "--notes", "60:0:0.5,64:0.25:0.5", "-o", at ("s.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto lines = run.lines();
    ASSERT_EQ (lines.size(), 1) << run.out;
    EXPECT_TRUE (lines[0].contains (" s, 48000 Hz 24-bit WAV, peak ")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("dBFS")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("x real time")) << lines[0];
    EXPECT_TRUE (run.err.isEmpty()) << "no progress bar when not on a terminal: " << run.err;
}

//==============================================================================
// Parameters in the words a host shows.

namespace
{
/** Energy of the mono mix over [from, to) seconds. */
double energyBetween (const juce::AudioBuffer<float>& audio, double rate, double from, double to)
{
    // Squares are added channel by channel, so sides in opposite phase do not cancel. The sum is
    // not divided by the length, so compare only windows of equal duration. The end is clamped,
    // and a window past the end of the audio gives 0.
    double sum = 0.0;
    for (int i = (int) (from * rate); i < juce::jmin (audio.getNumSamples(), (int) (to * rate)); ++i)
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            sum += audio.getSample (channel, i) * audio.getSample (channel, i);
    return sum;
}

bool hostTextsCarryUnits()
{
    // Asks a processor made inside the test, not the program, how it words dlTime. The result is
    // false when no such parameter exists or its text has no "ms".
    KettlewaxAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == "dlTime")
                return ranged->getText (ranged->getValue(), 64).contains ("ms");
    return false;
}

/** Only the delay sounds, with one echo of a note that stops at once. */
const juce::StringArray delayOnly { "--set", "release=1",        "--set", "FD Power=off",   "--set", "Reverb Power=off",
                                    "--set", "Wobble Power=off", "--set", "Sat Power=off",  "--set", "Smash=off",
                                    "--set", "Delay Power=on",   "--set", "Delay Sync=off", "--set", "All FX=on" };
} // namespace

TEST_F (RenderCommand, SetsParametersByIdWithPlainNumbers)
{
    // dlTime is the delay time in milliseconds: the echo of a short note arrives that late.
    for (const auto& [time, echoAt] : { std::pair<const char*, double> { "250", 0.25 }, { "600", 0.6 } })
    {
        // No feedback leaves a single echo, and a full mix makes it stand out. The note lasts 0.05
        // s, so it is over well before either echo.
        juce::StringArray arguments { "render",
                                      "--notes",
                                      "60:0:0.05",
                                      "-o",
                                      at ("d.wav").getFullPathName(),
                                      "--quiet",
                                      "--set",
                                      juce::String ("dlTime=") + time,
                                      "--set",
                                      "dlFb=0",
                                      "--set",
                                      "dlMix=100" };
        arguments.addArray (delayOnly);
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        double rate = 0.0;
        const auto audio = readAudio (at ("d.wav"), rate);
        // For dlTime=250 this compares 0.25 to 0.30 s with 0.15 to 0.20 s. The earlier window lies
        // after the note and before its echo, so it should be almost silent.
        const double echo = energyBetween (audio, rate, echoAt, echoAt + 0.05);
        const double before = energyBetween (audio, rate, echoAt - 0.1, echoAt - 0.05);
        // The small constant is a floor: after complete silence, any tiny residue would otherwise
        // count as an echo.
        EXPECT_GT (echo, 100.0 * before + 1.0e-6) << "dlTime=" << time;
    }
}

TEST_F (RenderCommand, SetsParametersInTheUnitsHostsShow)
{
    // The values below are written with units, which can be matched only if the parameters' own
    // texts carry them.
    if (! hostTextsCarryUnits())
        GTEST_SKIP() << "the parameters' host texts carry no units in this build";

    struct Case
    {
        const char* time;
        double echoAt;
    };
    // The second row differs in letter case and puts a space before the unit, so both spellings
    // must be accepted.
    for (const auto& c : { Case { "Delay Time=250ms", 0.25 }, Case { "delay time=600 ms", 0.6 } })
    {
        juce::StringArray arguments { "render",  "--notes",       "60:0:0.05", "-o",    at ("u.wav").getFullPathName(),
                                      "--quiet", "--set",         c.time,      "--set", "Delay Feedback=0%",
                                      "--set",   "Delay Mix=100%" };
        arguments.addArray (delayOnly);
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        double rate = 0.0;
        const auto audio = readAudio (at ("u.wav"), rate);
        EXPECT_GT (energyBetween (audio, rate, c.echoAt, c.echoAt + 0.05),
                   100.0 * energyBetween (audio, rate, c.echoAt - 0.1, c.echoAt - 0.05) + 1.0e-6)
            << c.time;
    }

    // A unit the parameter does not use is refused.
    const auto wrong = runTool (
        { "render", "--notes", "60:0:0.1", "-o", at ("w.wav").getFullPathName(), "--set", "Delay Time=250Hz" });
    // A wrong unit counts as a mistake in the command, with exit code 2, and is found before an
    // output file is made.
    EXPECT_EQ (wrong.exitCode, 2);
    EXPECT_TRUE (wrong.err.contains ("not a unit of Delay Time")) << wrong.err;
    EXPECT_FALSE (at ("w.wav").exists());
}

TEST_F (RenderCommand, ListsTheParametersWithTheirHostTexts)
{
    const auto run = runTool ({ "render", "--list-parameters" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // One line per parameter, so the listing cannot drop one or add a heading without failing
    // here.
    EXPECT_EQ (run.lines().size(), (int) parameterTable().size());
    EXPECT_TRUE (run.out.contains ("Delay Time")) << run.out;
    EXPECT_TRUE (run.out.contains ("dlTime")) << run.out;
}

//==============================================================================
// Refusals: a clear message, the exit code, and no output file (nor a temporary one) left.

namespace
{
struct RefusalCase
{
    const char* name;
    std::vector<const char*> arguments; // $DIR is the test folder; -o $DIR/out.wav is added unless one is given
    // In the table, 2 marks a mistake in the command line itself, and 1 marks a file, folder or
    // preset that cannot be used.
    int exitCode;
    // Only a part of the error text, so the wording around it may change.
    const char* message;
};

class RenderRefusals
    : public RenderCommand
    , public ::testing::WithParamInterface<RefusalCase>
{
};
} // namespace

TEST_P (RenderRefusals, ExplainAndLeaveNoFile)
{
    // These inputs are written for every row, whether it uses them or not, so that the count below
    // means the same in each. folder.wav is a folder with a valid audio extension: it gets past
    // the format check and serves both as a sample and as an output.
    ASSERT_TRUE (at ("junk.wav").replaceWithText ("this is not audio"));
    ASSERT_TRUE (at ("junk.mid").replaceWithText ("MThd but not really a MIDI file"));
    ASSERT_TRUE (at ("junk.ktwx").replaceWithText ("<PARAMS><PARAM id="));
    ASSERT_TRUE (at ("other.ktwx").replaceWithText ("<?xml version=\"1.0\"?><html/>"));
    ASSERT_TRUE (at ("folder.wav").createDirectory());
    // Must be counted after the inputs are made and before the run. It includes folders, so a
    // folder created for a missing output path would show up as well.
    const auto before =
        temp.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no)
            .size();

    juce::StringArray arguments { "render" };
    bool outputGiven = false;
    for (auto* argument : GetParam().arguments)
    {
        arguments.add (juce::String (argument).replace ("$DIR", temp.folder.getFullPathName()));
        // Looks for the option before "$DIR" matters, by exact match, so a row that gives its own
        // -o does not get a second one.
        outputGiven = outputGiven || juce::String (argument) == "-o";
    }
    if (! outputGiven)
        arguments.addArray ({ "-o", at ("out.wav").getFullPathName() });

    const auto run = runTool (arguments);
    EXPECT_EQ (run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_TRUE (run.err.contains (GetParam().message)) << run.err;
    EXPECT_TRUE (run.out.isEmpty()) << run.out;
    EXPECT_FALSE (at ("out.wav").exists());
    // Comparing counts finds leftovers under any name, such as a temporary file or the out.mp3 and
    // out.flac that some rows ask for.
    EXPECT_EQ (
        temp.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no)
            .size(),
        before)
        << "a temporary file was left behind";
}

// Each row has one mistake in otherwise usable arguments, so the message can be traced to that
// mistake. A new row should keep to this, or the program may report a different problem first.
INSTANTIATE_TEST_SUITE_P (
    BadInput,
    RenderRefusals,
    ::testing::Values (
        RefusalCase { "missingSample", { "--notes", "60:0:1", "--sample", "$DIR/nope.wav" }, 1, "no such file" },
        RefusalCase { "undecodableSample",
                      { "--notes", "60:0:1", "--sample", "$DIR/junk.wav" },
                      1,
                      "cannot load sample" },
        RefusalCase { "sampleIsAFolder", { "--notes", "60:0:1", "--sample", "$DIR/folder.wav" }, 1, "it is a folder" },
        RefusalCase { "missingMidiFile", { "--midi", "$DIR/nope.mid" }, 1, "cannot read MIDI file" },
        RefusalCase { "malformedMidiFile", { "--midi", "$DIR/junk.mid" }, 1, "not a Standard MIDI File" },
        RefusalCase { "malformedPreset",
                      { "--notes", "60:0:1", "--preset", "$DIR/junk.ktwx" },
                      1,
                      "cannot load preset" },
        RefusalCase { "notAPreset",
                      { "--notes", "60:0:1", "--preset", "$DIR/other.ktwx" },
                      1,
                      "not a Kettlewax preset" },
        RefusalCase { "unknownPresetName",
                      { "--notes", "60:0:1", "--preset", "No Such Sound" },
                      1,
                      "no preset named 'No Such Sound'" },
        RefusalCase { "unknownParameter",
                      { "--notes", "60:0:1", "--set", "Warp Drive=9" },
                      2,
                      "no parameter is called 'Warp Drive'" },
        RefusalCase { "badSwitchValue",
                      { "--notes", "60:0:1", "--set", "All FX=maybe" },
                      2,
                      "'maybe' is not a value of All FX" },
        RefusalCase { "badNumber",
                      { "--notes", "60:0:1", "--set", "Delay Time=long" },
                      2,
                      "'long' is not a value of Delay Time" },
        RefusalCase { "notAnAssignment", { "--notes", "60:0:1", "--set", "Delay Time" }, 2, "is not NAME=VALUE" },
        RefusalCase { "badNoteList", { "--notes", "60:0" }, 2, "is not NOTE:START:LENGTH" },
        RefusalCase { "noteOutOfRange", { "--notes", "128:0:1" }, 2, "not a MIDI note number" },
        RefusalCase { "noNotes", {}, 2, "either --midi FILE or --notes LIST" },
        RefusalCase { "outputFolderMissing",
                      { "--notes", "60:0:1", "-o", "$DIR/no/such/folder/out.wav" },
                      1,
                      "its folder does not exist" },
        RefusalCase { "outputIsAFolder", { "--notes", "60:0:1", "-o", "$DIR/folder.wav" }, 1, "is a folder" },
        RefusalCase { "unknownOutputFormat",
                      { "--notes", "60:0:1", "-o", "$DIR/out.mp3" },
                      2,
                      "name it .wav or .flac" },
        RefusalCase { "floatFlac",
                      { "--notes", "60:0:1", "--float", "-o", "$DIR/out.flac" },
                      2,
                      "--float needs a .wav" },
        RefusalCase { "rateOutOfRange", { "--notes", "60:0:1", "--rate", "400000" }, 2, "--rate must be" },
        RefusalCase { "blockOutOfRange", { "--notes", "60:0:1", "--block", "0" }, 2, "--block must be" },
        RefusalCase { "unknownOption", { "--notes", "60:0:1", "--loud" }, 2, "unknown option '--loud'" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (RenderCommand, AFailedRenderKeepsAnEarlierFile)
{
    // Plain text stands in for an earlier render, since the test only needs to see that the
    // content is unchanged.
    ASSERT_TRUE (at ("out.wav").replaceWithText ("earlier render"));
    const auto run =
        runTool ({ "render", "--notes", "60:0:1", "--set", "Nope=1", "-o", at ("out.wav").getFullPathName() });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (at ("out.wav").loadFileAsString(), "earlier render");
}

TEST_F (RenderCommand, AProgramChangeInTheMidiFileSelectsAPreset)
{
    // Program 1 is the second preset of the list: a sound without sustain, so the held note
    // has died away long before it is released.
    const auto library = at ("library/Factory Presets");
    // The folder sits under the root passed to the program below. The names start with A and B to
    // fix the order of the list, and with it the program numbers 0 and 1.
    statetest::writeText (library.getChildFile ("A Held.ktwx"),
                          "<PARAMS><PARAM id=\"allFx\" value=\"0\"/><PARAM id=\"sustain\" value=\"100\"/></PARAMS>");
    statetest::writeText (
        library.getChildFile ("B Short.ktwx"),
        "<PARAMS><PARAM id=\"allFx\" value=\"0\"/><PARAM id=\"sustain\" value=\"0\"/><PARAM id=\"decay\" value=\"20\"/></PARAMS>");

    double energies[2] = {};
    for (int program : { 0, 1 })
    {
        // 960 ticks at 120 BPM hold the note for one second. The energy window of 0.4 to 0.9 s
        // lies inside that time, so it measures the sustain and not the release.
        writeMidiFile (at ("pc.mid"), 1, { { 0, 120.0 } }, { { 0, 960, 60 } }, program);
        // --preset names A Held in both runs, so in the second run only the program change can
        // bring in the other sound.
        const auto run = runTool ({ "render",
                                    "--preset",
                                    "A Held",
                                    "--midi",
                                    at ("pc.mid").getFullPathName(),
                                    "-o",
                                    at ("pc.wav").getFullPathName(),
                                    "--quiet" },
                                  { "KETTLEWAX_FACTORY_ROOT=" + at ("library").getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        double rate = 0.0;
        // As in BlockSizeDoesNotMoveTheNotes, the rate is a number because the variable is being
        // filled in the same call.
        energies[program] = energyBetween (readAudio (at ("pc.wav"), rate), 48000.0, 0.4, 0.9);
    }
    // The held note must be audible first, or the ratio below would compare two silences. A factor
    // of 1.0e-3 in energy is 30 dB.
    EXPECT_GT (energies[0], 0.01);
    EXPECT_LT (energies[1], energies[0] * 1.0e-3);
}

TEST_F (RenderCommand, PlaysAFactoryPresetByName)
{
    const auto library = toolrunner::builtFactoryLibrary();
    if (library == juce::File())
        GTEST_SKIP() << "the factory library has not been built";

    // The name is in lower case while the preset is called "Keys - Felt Upright", so this also
    // checks that case is ignored.
    const auto run = runTool ({ "render",
                                "--preset",
                                "keys - felt upright",
                                "--notes",
                                "60:0:0.5",
                                "-o",
                                at ("p.wav").getFullPathName(),
                                "--quiet" },
                              { "KETTLEWAX_FACTORY_ROOT=" + library.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    double rate = 0.0;
    const auto audio = readAudio (at ("p.wav"), rate);
    // Only the left channel's peak is measured, which is enough to show that the preset makes
    // sound.
    EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.01f);
    EXPECT_TRUE (allFinite (audio));
}

TEST_F (RenderCommand, TheTailIsBoundedByTheTailOption)
{
    // A long reverb and delay keep sounding; the tail stops at the limit all the same.
    struct Case
    {
        // The same limit twice: as the text for the command line and, below, as the number for the
        // check.
        const char* tail;
        double limit;
    };
    for (const auto& c : { Case { "0.5", 0.5 }, Case { "0", 0.0 } })
    {
        const auto run = runTool ({ "render",
                                    "--notes",
                                    "60:0:0.5",
                                    "--tail",
                                    c.tail,
                                    "-o",
                                    at ("t.wav").getFullPathName(),
                                    "--quiet",
                                    "--set",
                                    "Reverb Size=100",
                                    "--set",
                                    "Reverb Mix=100",
                                    "--set",
                                    "Delay Feedback=95",
                                    "--set",
                                    "Delay Mix=100" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        double rate = 0.0;
        const auto audio = readAudio (at ("t.wav"), rate);
        // The note ends at 0.5 s, so the files should last 1.0 s and 0.5 s. With a tail of 0 the
        // render stops at the note's end although the effects still sound.
        EXPECT_NEAR (audio.getNumSamples() / rate, 0.5 + c.limit, 0.02) << "--tail " << c.tail;
    }
}
