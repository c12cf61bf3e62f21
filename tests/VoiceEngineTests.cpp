/*
 * Exercises the sample-playing voices: pitch, envelopes, gliding, bending, looping, voice
 * allocation and the handling of MIDI. A test installs a sample made in memory or loads one from a
 * file, then either plays MIDI through the whole processor or hands events straight to the voice
 * engine and renders the voices without effects. The direct route takes sampleLock for each call,
 * and an event takes effect between two renders. Many tests then read the voices' own fields as
 * well as the audio. The last ones compare the output float for float with separately rendered
 * voices and with a plain per-sample model.
 */
#include "PluginProcessor.h"
#include "ParameterLayout.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using testhelpers::makePreparedProcessor;
using testhelpers::setParameter;

namespace
{
// Many samples here are recorded at this same rate, so that note 60 with no offset, tune or bend
// advances exactly one source sample per host sample and positions can be checked as whole
// numbers.
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;

using ProcessorPtr = std::unique_ptr<KettlewaxAudioProcessor>;

/** A prepared processor with plain voice settings: poly, no glide, tune or bend, velocity
    off, a 1 ms attack to full sustain and a 1 ms release. */
ProcessorPtr makeEngine (int block = blockSize)
{
    auto processor = makePreparedProcessor (hostRate, block);
    for (auto id : { ParamIDs::mono, ParamIDs::velOn, ParamIDs::infLoop })
        setParameter (*processor, id, 0.0f);
    for (auto id : { ParamIDs::glide, ParamIDs::tune, ParamIDs::pbend })
        setParameter (*processor, id, 0.0f);
    // Attack and decay of 1 ms take 48 samples each at 48 kHz, so a test that reads the output at
    // sample 150 is already on the sustain level.
    setParameter (*processor, ParamIDs::attack, 1.0f);
    setParameter (*processor, ParamIDs::decay, 1.0f);
    setParameter (*processor, ParamIDs::sustain, 100.0f);
    // 48 samples: the 480-sample renders that follow a note-off elsewhere are long enough to end
    // the voice.
    setParameter (*processor, ParamIDs::release, 1.0f);
    return processor;
}

/** Switches the FX section off and lets its fade finish, so processBlock shows the voices
    through the always-on cutoff and preamp only (which change level, not pitch). */
void switchEffectsOff (KettlewaxAudioProcessor& processor)
{
    setParameter (processor, ParamIDs::allFx, 0.0f);
    setParameter (processor, ParamIDs::cutoff, 100.0f);
    // Ten blocks of 512 samples give the fade a little over 100 ms.
    testhelpers::render (processor, 10, blockSize);
}

/** A buffer with a trailing 0, as the loader leaves it. */
juce::AudioBuffer<float> constantSample (int length, float value, int channels = 1)
{
    // The extra sample is there because an interpolated read takes the sample at the position and
    // the one after it, so the last real sample needs a right neighbour.
    juce::AudioBuffer<float> buffer (channels, length + 1);
    for (int c = 0; c < channels; ++c)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);
        buffer.setSample (c, length, 0.0f);
    }
    return buffer;
}

/** A loop ready for playback: loopLength + 1 samples, the last repeating the first. */
juce::AudioBuffer<float> constantLoop (int loopLength, float value, int channels = 1)
{
    // With one constant value the closing sample equals the first by itself. A loop with varying
    // content has to copy its first sample there, or the interpolation across the wrap would run
    // towards a wrong value.
    juce::AudioBuffer<float> buffer (channels, loopLength + 1);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, loopLength + 1);
    return buffer;
}

juce::AudioBuffer<float> sineSample (double frequency, double rate, double seconds)
{
    // A fractional length is cut down to whole samples, and one more is added for the trailing 0.
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (1, length + 1);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)));
    buffer.setSample (0, length, 0.0f);
    return buffer;
}

// Plain description of a sample to install. The rate, offset, start and loop arguments have
// defaults, so a test names them only as far as it needs them.
struct TestSample
{
    // The braced lists in the tests follow this order: content, rate, semitone offset, start
    // offset, loop start, loop. In { constantSample (48000, 0.5f), hostRate, 0, 7 } the 7 is
    // therefore the start offset.
    TestSample (juce::AudioBuffer<float> content,
                double sampleRate = hostRate,
                int offset = 0,
                int start = 0,
                int loopAt = 0,
                juce::AudioBuffer<float> loopContent = {})
        : buffer (std::move (content))
        , rate (sampleRate)
        , semitoneOffset (offset)
        , startOffset (start)
        , loopStart (loopAt)
        , loop (std::move (loopContent))
    {
    }

    juce::AudioBuffer<float> buffer;
    double rate;
    // The semitone offset adds to the played note: with 12, note 48 sounds as note 60 does with 0.
    // The start offset and loop start count samples of the source.
    int semitoneOffset, startOffset, loopStart;
    juce::AudioBuffer<float> loop; // loopLength + 1 samples, or empty for no loop
};

/** Installs a sample the way the loader does: one swap under the lock, then the restart. */
void install (KettlewaxAudioProcessor& processor, TestSample sample)
{
    auto record = std::make_shared<LoadedSample>();
    record->startOffset = sample.startOffset;
    record->buffer = std::move (sample.buffer);
    // Worked out before the loop is moved away on the next line. The stored length leaves out the
    // closing sample: a loop buffer of 4001 samples gives 4000, and an empty buffer gives 0,
    // meaning no loop.
    record->loopLength = sample.loop.getNumSamples() > 0 ? sample.loop.getNumSamples() - 1 : 0;
    record->loop = std::move (sample.loop);
    record->loopStart = sample.loopStart;
    record->sourceSampleRate = sample.rate;
    record->semitoneOffset = sample.semitoneOffset;
    // The true asks for held notes to be restarted on the new sample, which several tests rely on
    // when they install in the middle of a note.
    partsOf (processor).sampleStore.installSample (std::move (record), true);
}

void send (KettlewaxAudioProcessor& processor, const juce::MidiMessage& message)
{
    // The lock is taken here because the event goes to the engine directly rather than through
    // processBlock. It is released before the caller renders.
    const juce::ScopedLock sl (partsOf (processor).sampleStore.sampleLock);
    partsOf (processor).voiceEngine.handleMidiEvent (message);
}

/** The voices alone, mixed into a fresh buffer: no polyphony gain, no chain. */
juce::AudioBuffer<float> renderDirect (KettlewaxAudioProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // A new JUCE buffer has undefined content, and the voices are mixed into what is there, so it
    // has to start at zero. The length may go far beyond the prepared block size; some tests
    // render a whole second in one call.
    buffer.clear();
    const juce::ScopedLock sl (partsOf (processor).sampleStore.sampleLock);
    partsOf (processor).voiceEngine.renderVoices (buffer, 0, numSamples);
    return buffer;
}

juce::MidiMessage noteOn (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage noteOff (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

int activeVoices (KettlewaxAudioProcessor& processor)
{
    // Fading copies of mono notes count too, since they are active voices like the rest.
    int count = 0;
    for (auto& voice : partsOf (processor).voiceEngine.voices)
        count += voice.active ? 1 : 0;
    return count;
}

/** Fundamental by normalised autocorrelation: the first peak that reaches 90 % of the best,
    refined by a parabola through its neighbours. */
double measureFrequency (const float* x, int n, double rate)
{
    // The longest lag tried sets the lowest pitch that can be found: 8192 samples allow lags up to
    // 2730, about 17.6 Hz at 48 kHz. The window keeps one length at each lag, so that the
    // correlations can be compared.
    const int maxLag = n / 3;
    const int window = n - maxLag;
    std::vector<double> r ((size_t) maxLag + 2, 0.0);

    double energy0 = 0.0;
    for (int i = 0; i < window; ++i)
        energy0 += (double) x[i] * x[i];

    for (int lag = 1; lag <= maxLag + 1 && lag + window <= n; ++lag)
    {
        double sum = 0.0, energy = 0.0;
        for (int i = 0; i < window; ++i)
        {
            sum += (double) x[i] * x[i + lag];
            energy += (double) x[i + lag] * x[i + lag];
        }
        // Dividing by both energies makes the result independent of level. The tiny constant keeps
        // silence from dividing zero by zero.
        r[(size_t) lag] = sum / std::sqrt (energy0 * energy + 1.0e-30);
    }

    // Near lag 0 a signal resembles itself whatever its pitch. Walking on to the first correlation
    // that is not positive leaves that hump behind before the search for a peak begins.
    int lag = 1;
    while (lag < maxLag && r[(size_t) lag] > 0.0)
        ++lag;

    double best = 0.0;
    for (int l = lag; l <= maxLag; ++l)
        best = std::max (best, r[(size_t) l]);

    // The first good peak is taken, not the highest, because multiples of the period match as
    // well: a period of 160 samples also peaks at 320 and 480, and choosing one of those would
    // report the pitch octaves or more too low.
    for (int l = lag; l < maxLag; ++l)
    {
        const double a = r[(size_t) l - 1], b = r[(size_t) l], c = r[(size_t) l + 1];
        if (b >= 0.9 * best && b >= a && b >= c)
        {
            // The top of the parabola through three points, as a fraction of a lag. With 0.90,
            // 1.00 and 0.94 it gives 0.5 * -0.04 / -0.16 = 0.125, so the peak lies an eighth of a
            // sample to the right.
            const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
            return rate / ((double) l + shift);
        }
    }
    // No peak was found, as with silence. The callers expect a positive pitch, so 0 fails their
    // check.
    return 0.0;
}

/** Plays one note through processBlock and measures the pitch of the steady part. */
double playedFrequency (KettlewaxAudioProcessor& processor, int note)
{
    auto out = testhelpers::render (processor,
                                    40,
                                    blockSize,
                                    [note] (int block, juce::MidiBuffer& midi)
                                    {
                                        if (block == 0)
                                            midi.addEvent (noteOn (note), 0);
                                        if (block == 39)
                                            midi.addEvent (noteOff (note), blockSize - 1);
                                    });
    // Four more blocks let the release run out, so that the next call on the same processor does
    // not measure the tail of this note.
    testhelpers::render (processor, 4, blockSize);
    const int start = 4800; // past the attack
    // 4800 + 8192 samples end well inside the 40 blocks of 512, before the note-off at the very
    // last sample.
    return measureFrequency (out.getReadPointer (0, start), 8192, hostRate);
}

double noteFrequency (double semitonesAboveRoot, double rootHz)
{
    // Equal temperament: 12 semitones double the frequency, and 7 above 300 Hz give about 449.5
    // Hz.
    return rootHz * std::pow (2.0, semitonesAboveRoot / 12.0);
}
} // namespace

//==============================================================================
TEST (Voices, BuiltInToneSoundsAtItsOwnPitchOnNote60)
{
    auto processor = makeEngine();
    partsOf (*processor).sampleStore.installBuiltInTone();
    ASSERT_GT (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumSamples(), 0);
    switchEffectsOff (*processor);

    // Frequency of note 60 in equal temperament with A at 440 Hz. The tolerance of 0.2 % used
    // below is about 3.5 cents, far less than a semitone.
    const double middleC = 261.6255653;
    for (int note : { 48, 60, 72 })
    {
        SCOPED_TRACE (note);
        const double expected = noteFrequency (note - 60, middleC);
        EXPECT_NEAR (playedFrequency (*processor, note), expected, expected * 0.002);
    }
}

TEST (Voices, LoadedFileSoundsAtItsRecordedPitchOnNote48)
{
    // 220 Hz at 44.1 kHz with a second harmonic, as a file the loader reads and analyses.
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Tone.wav");
    {
        const double rate = 44100.0;
        juce::AudioBuffer<float> tone (1, (int) (2.0 * rate));
        for (int i = 0; i < tone.getNumSamples(); ++i)
        {
            const double t = i / rate;
            tone.setSample (0,
                            i,
                            (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                                     + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)));
        }

        // The writer takes over the stream and completes the WAV header when it is destroyed. The
        // enclosing braces make that happen before the file is loaded.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    auto processor = makeEngine();
    // The counter tells whether the load went through: exactly one more means that one new sample
    // was installed.
    const int generation = partsOf (*processor).sampleStore.sampleGeneration.load();
    partsOf (*processor).sampleStore.loadSampleFromFile (file);
    ASSERT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), generation + 1);
    // This offset is why a loaded file plays at its recorded pitch an octave below the built-in
    // tone, on note 48 rather than 60.
    ASSERT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->semitoneOffset, 12);
    switchEffectsOff (*processor);

    for (int note : { 48, 60, 72 })
    {
        SCOPED_TRACE (note);
        // Note 48 gives 220 Hz, note 60 gives 440 Hz and note 72 gives 880 Hz.
        const double expected = noteFrequency (note - 48, 220.0);
        EXPECT_NEAR (playedFrequency (*processor, note), expected, expected * 0.002);
    }
}

TEST (Voices, PitchFollowsNoteRateTuneAndOffset)
{
    // Source rate and semitone offset both enter the step; a sine makes the pitch exact.
    struct Case
    {
        double sourceRate;
        int semitoneOffset;
        float tune;
        int note;
        double expectedHz;
    };
    // An offset of +12 and a note 12 lower cancel out, and a tune of -12 halves the pitch.
    // Together with the fractional 3.5 the rows show that all three simply add up in semitones.
    const Case cases[] = {
        { 48000.0, 0, 0.0f, 60, 300.0 },
        { 48000.0, 0, 0.0f, 67, noteFrequency (7, 300.0) },
        { 24000.0, 0, 0.0f, 60, 150.0 }, // a 300 Hz sine recorded at half the rate
        { 48000.0, 12, 0.0f, 48, 300.0 },
        { 48000.0, 0, -12.0f, 60, 150.0 },
        { 48000.0, 0, 3.5f, 60, noteFrequency (3.5, 300.0) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sourceRate) + " Hz, offset " + juce::String (c.semitoneOffset) + ", tune "
                      + juce::String (c.tune) + ", note " + juce::String (c.note));
        auto processor = makeEngine();
        setParameter (*processor, ParamIDs::tune, c.tune);
        // Scaling the sine with the source rate keeps 160 samples per cycle in each case. Recorded
        // at 24 kHz and played at 48 kHz, the voice moves half a sample at a time, a cycle takes
        // 320 host samples, and the result is 150 Hz.
        install (*processor,
                 { sineSample (300.0 * c.sourceRate / 48000.0, c.sourceRate, 2.0), c.sourceRate, c.semitoneOffset });
        send (*processor, noteOn (c.note));
        auto out = renderDirect (*processor, 12000);
        // The first 2000 samples are skipped to leave out the attack, whose changing level would
        // disturb the correlation.
        EXPECT_NEAR (measureFrequency (out.getReadPointer (0, 2000), 8192, hostRate),
                     c.expectedHz,
                     c.expectedHz * 0.001);
    }
}

TEST (Voices, NoteAtSample100StartsThere)
{
    auto processor = makeEngine();
    // A start offset of 7 makes the position check below tell a voice that started at the offset
    // from one that started at 0.
    install (*processor, { constantSample (48000, 0.5f), hostRate, 0, 7 });
    switchEffectsOff (*processor);

    auto out = testhelpers::render (*processor,
                                    1,
                                    blockSize,
                                    [] (int, juce::MidiBuffer& midi) { midi.addEvent (noteOn (60), 100); });

    // Exact zero is expected, so even a voice starting one sample early would show.
    EXPECT_EQ (out.getMagnitude (0, 0, 100), 0.0f);
    // Four samples are enough, since a constant sample under a rising attack is above zero almost
    // from the first one.
    EXPECT_GT (out.getMagnitude (0, 100, 4), 0.0f);
    // One source sample per host sample from the start offset on.
    EXPECT_EQ (partsOf (*processor).voiceEngine.voices[0].position, 7.0 + (blockSize - 100));
}

TEST (Voices, SameKeyTwiceTakesTwoVoicesAndAnyChannelPlays)
{
    auto processor = makeEngine();
    install (*processor, { constantSample (48000, 0.5f) });
    send (*processor, noteOn (60, 100, 1));
    send (*processor, noteOn (60, 100, 16));
    send (*processor, noteOn (62, 100, 9));
    // Three notes, three voices: neither the repeated key nor the differing channels are merged.
    EXPECT_EQ (activeVoices (*processor), 3);
    EXPECT_EQ (partsOf (*processor).voiceEngine.voices[1].note, 60);

    // A note-off on any channel, or a note-on with velocity 0, releases every voice of its key.
    send (*processor, noteOff (60, 5));
    send (*processor, juce::MidiMessage::noteOn (3, 62, (juce::uint8) 0));
    // 10 ms, ten times the release, so a voice still active afterwards would be one that its
    // note-off missed.
    renderDirect (*processor, 480);
    EXPECT_EQ (activeVoices (*processor), 0);
}

TEST (Voices, SeventeenthNoteTakesOverVoiceZero)
{
    auto processor = makeEngine();
    // With a release of 4 s all sixteen voices are still sounding when the extra note arrives, so
    // no free voice can be taken in place of voice 0.
    setParameter (*processor, ParamIDs::release, 4000.0f);
    install (*processor, { constantSample (96000, 0.5f) });

    for (int v = 0; v < 16; ++v)
    {
        // A short render after each note gives the voices different ages, voice 0 being the
        // oldest.
        send (*processor, noteOn (40 + v));
        renderDirect (*processor, 10);
    }
    for (int v = 0; v < 16; ++v)
        send (*processor, noteOff (40 + v));
    renderDirect (*processor, 10);

    send (*processor, noteOn (90));
    EXPECT_EQ (partsOf (*processor).voiceEngine.voices[0].note, 90);
    // The new note begins at the start of the sample instead of carrying on from where the old
    // note was.
    EXPECT_EQ (partsOf (*processor).voiceEngine.voices[0].position, 0.0);
    // No fade is left running on the voice, which would otherwise silence the new note.
    EXPECT_EQ (partsOf (*processor).voiceEngine.voices[0].fadeStep, 0.0f);
    for (int v = 1; v < 16; ++v)
        EXPECT_EQ (partsOf (*processor).voiceEngine.voices[(size_t) v].note, 40 + v);
}

TEST (Voices, PolyNoteReusesTheQuietestFadingCopy)
{
    struct Fading
    {
        int voice;
        float gain;
    };
    struct Case
    {
        const char* what;
        std::vector<Fading> fading;
        int expected;
    };
    // In the tie the higher index is listed first, so the expected 5 shows that the voice number
    // decides and not the order in which the fades were set. With nothing fading, voice 0 is
    // taken.
    const Case cases[] = {
        { "one fading copy", { { 3, 0.8f } }, 3 },
        { "the quieter of two", { { 3, 0.8f }, { 9, 0.2f } }, 9 },
        { "lower index on a tie", { { 12, 0.5f }, { 5, 0.5f } }, 5 },
        { "none fading", {}, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeEngine();
        install (*processor, { constantSample (48000, 0.5f) });
        // All sixteen voices must be busy, or the new note would have a free voice to go to and
        // the choice between fading copies would not be tested.
        for (int v = 0; v < 16; ++v)
            send (*processor, noteOn (40 + v));
        for (auto& f : c.fading)
        {
            auto& voice = partsOf (*processor).voiceEngine.voices[(size_t) f.voice];
            // Note -1 together with a fade step above zero is what a mono retrigger leaves behind
            // as a fading copy. It is set by hand here to place copies at chosen voices and gains.
            voice.note = -1;
            voice.fadeGain = f.gain;
            voice.fadeStep = 0.001f;
        }

        send (*processor, noteOn (100));
        auto& taken = partsOf (*processor).voiceEngine.voices[(size_t) c.expected];
        EXPECT_EQ (taken.note, 100);
        // The old fade must be wiped when the voice is taken over: with the gain left at 0.2 and
        // the step running, the new note would start quiet and die away.
        EXPECT_EQ (taken.fadeGain, 1.0f);
        EXPECT_EQ (taken.fadeStep, 0.0f);
    }
}

TEST (Voices, MonoGlideCoversTwoThirdsIn500MsAndRestartsSampleAndEnvelope)
{
    auto processor = makeEngine();
    setParameter (*processor, ParamIDs::mono, 1.0f);
    setParameter (*processor, ParamIDs::glide, 500.0f);
    setParameter (*processor, ParamIDs::attack, 100.0f);
    install (*processor, { constantSample (5 * 48000, 0.5f), hostRate, 0, 11 });

    send (*processor, noteOn (60));
    // 200 ms, twice the attack, so the first note is at full sustain when the second arrives.
    renderDirect (*processor, 9600);
    send (*processor, noteOn (72));

    auto& mono = partsOf (*processor).voiceEngine.voices[0];
    EXPECT_EQ (mono.note, 72);
    // The glide starts from the pitch that was sounding, and the target alone jumps to the new
    // key.
    EXPECT_EQ (mono.currentPitch, 60.0f);
    EXPECT_EQ (mono.targetPitch, 72.0f);
    EXPECT_EQ (mono.position, 11.0);
    auto envelope = mono.envelope; // a copy: its first step shows where the attack starts
    // The first step of a 100 ms attack from zero is 1/4800. An envelope carried over from the
    // held note would give a value near 1 instead.
    EXPECT_FLOAT_EQ (envelope.getNextSample(), (float) (1.0 / (0.1 * hostRate)));

    // The held note's sound moved to a fading copy that plays on exactly as voice 0 would have.
    auto& copy = partsOf (*processor).voiceEngine.voices[1];
    EXPECT_TRUE (copy.active);
    EXPECT_EQ (copy.note, -1);
    EXPECT_EQ (copy.position, 11.0 + 9600.0);
    // A fade of 4 ms is 192 samples, so the gain drops by 1/192 per sample.
    EXPECT_FLOAT_EQ (copy.fadeStep, (float) (1.0 / (0.004 * hostRate)));

    // One sample more than the 192 of the fade, so that the copy has found its gain used up and
    // has stopped.
    renderDirect (*processor, 193);
    EXPECT_FALSE (copy.active) << "the copy fades out in 4 ms";

    // Brings the total since the second note to exactly 24000 samples, which is 500 ms.
    renderDirect (*processor, 24000 - 193);
    // The glide time is a time constant, not the time to arrive: after 500 ms 1 - 1/e of the way
    // is done, about 63 %, which puts the pitch near 67.59.
    EXPECT_NEAR (mono.currentPitch, 60.0f + 12.0f * (1.0f - std::exp (-1.0f)), 0.01f);

    // The note-off of the first key does not touch the new note.
    send (*processor, noteOff (60));
    // Ten times the release: had the note-off of key 60 reached the voice, it would be inactive by
    // now.
    renderDirect (*processor, 480);
    EXPECT_TRUE (mono.active);
}

TEST (Voices, LongGlideArrivesAtItsTarget)
{
    // A 2 s glide moves a float pitch near note 72 by less than half its step once it is
    // about a third of a semitone away, so the glide must not stop there.
    auto processor = makeEngine();
    setParameter (*processor, ParamIDs::mono, 1.0f);
    setParameter (*processor, ParamIDs::glide, 2000.0f);
    setParameter (*processor, ParamIDs::infLoop, 1.0f);
    // The loop lets a short sample sound for the 40 s this test needs.
    install (*processor, { constantSample (4800, 0.5f), hostRate, 0, 0, 100, constantLoop (4000, 0.5f) });

    send (*processor, noteOn (48));
    // The first note must be sounding when the second comes, because after silence a mono note
    // starts at its own pitch without a glide.
    renderDirect (*processor, 100);
    send (*processor, noteOn (72));
    // Read back rather than taken as 2000, since the parameter's range may store a slightly
    // different value and the exponent below is sensitive to it.
    const double glideMs = partsOf (*processor).parameterValues.get (ParamIDs::glide);
    for (int second = 0; second < 40; ++second)
        renderDirect (*processor, 48000);

    // Forty seconds are about twenty time constants: 24 * e^-20 leaves some 5.0e-8 of a semitone.
    const double remaining = 24.0 * std::exp (-40000.0 / glideMs);
    EXPECT_NEAR (partsOf (*processor).voiceEngine.voices[0].currentPitch, 72.0 - remaining, 1.0e-6);
    EXPECT_LT (72.0 - partsOf (*processor).voiceEngine.voices[0].currentPitch, 1.0e-4);
}

TEST (Voices, MonoWithoutGlideOrAfterAFullReleaseStartsAtTheNewPitch)
{
    struct Case
    {
        const char* what;
        float glideMs;
        bool releaseFirst;
    };
    // The two ways to have no glide are kept apart: a glide time of 1 ms or less, and a previous
    // note that has gone silent even though the glide is set to 500 ms.
    const Case cases[] = {
        { "glide off", 0.0f, false },
        { "glide at 1 ms counts as off", 1.0f, false },
        { "previous note released to silence", 500.0f, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeEngine();
        setParameter (*processor, ParamIDs::mono, 1.0f);
        // Stored raw, so that the 1 ms boundary is not moved by the parameter's skewed range.
        partsOf (*processor).parameters.getRawParameterValue (ParamIDs::glide)->store (c.glideMs);
        install (*processor, { constantSample (48000, 0.5f) });

        send (*processor, noteOn (60));
        renderDirect (*processor, 480);
        if (c.releaseFirst)
        {
            send (*processor, noteOff (60));
            // 480 samples outlast the 48 of the release, so the envelope has ended and there is no
            // sounding pitch to glide from.
            renderDirect (*processor, 480);
            EXPECT_FALSE (partsOf (*processor).voiceEngine.voices[0].envelope.isActive());
        }

        send (*processor, noteOn (67));
        // Read before anything is rendered, so the pitch must be right from the note-on itself and
        // not after a first step.
        EXPECT_EQ (partsOf (*processor).voiceEngine.voices[0].currentPitch, 67.0f);
        EXPECT_EQ (partsOf (*processor).voiceEngine.voices[1].active, ! c.releaseFirst)
            << "a fading copy only of a sounding note";
    }
}

TEST (Voices, MonoHasNoNoteStack)
{
    auto processor = makeEngine();
    setParameter (*processor, ParamIDs::mono, 1.0f);
    install (*processor, { constantSample (48000, 0.5f) });

    send (*processor, noteOn (60));
    renderDirect (*processor, 480);
    send (*processor, noteOn (62));
    renderDirect (*processor, 480);
    // Key 60 is still down at this point. An instrument that remembered held keys would return to
    // it now.
    send (*processor, noteOff (62));
    renderDirect (*processor, 480);

    // The fading copy made by the second note is included in this count; its 4 ms are long over.
    EXPECT_EQ (activeVoices (*processor), 0);
    EXPECT_EQ (renderDirect (*processor, 480).getMagnitude (0, 480), 0.0f) << "C does not come back";
}

TEST (Voices, PitchWheelRangeAndBendParameter)
{
    struct Case
    {
        int wheel;
        float pbend;
        float wheelBend;
    };
    // The wheel has 14 bits with its centre at 8192 and covers two semitones each way: (16383 -
    // 8192) / 8192 * 2 is just under +2, while 0 gives exactly -2. The bend parameter is added on
    // top and leaves wheelBend itself unchanged.
    const Case cases[] = {
        { 16383, 0.0f, 2.0f * 8191.0f / 8192.0f },
        { 8192, 0.0f, 0.0f },
        { 0, 0.0f, -2.0f },
        { 16383, 12.0f, 2.0f * 8191.0f / 8192.0f }, // about +14 in all
        { 8192, -7.0f, 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wheel) + ", pbend " + juce::String (c.pbend));
        auto processor = makeEngine();
        setParameter (*processor, ParamIDs::pbend, c.pbend);
        install (*processor, { sineSample (200.0, hostRate, 4.0) });

        // Sent on channel 7 while the note plays on channel 1, so the wheel acts on voices of
        // another channel too.
        send (*processor, juce::MidiMessage::pitchWheel (7, c.wheel));
        EXPECT_FLOAT_EQ (partsOf (*processor).voiceEngine.wheelBend, c.wheelBend);
        send (*processor, noteOn (60));
        renderDirect (*processor, 64); // the ramp from the previous bend

        // The stored parameter value is used for the exact comparison, and the next line checks
        // that it lies close to what was asked for.
        const float total = partsOf (*processor).parameterValues.get (ParamIDs::pbend) + c.wheelBend;
        EXPECT_NEAR (total, c.pbend + c.wheelBend, 1.0e-4f);
        EXPECT_FLOAT_EQ (partsOf (*processor).voiceEngine.appliedBend, total);

        auto out = renderDirect (*processor, 9000);
        const double expected = noteFrequency (total, 200.0);
        EXPECT_NEAR (measureFrequency (out.getReadPointer (0), 9000, hostRate), expected, expected * 0.001);
    }
}

TEST (Voices, BendRampsAcrossEachRenderCall)
{
    auto processor = makeEngine();
    // With a constant sample the audio would not show the bend, so the test reads the voice's
    // position instead, which adds up each single step.
    install (*processor, { constantSample (48000, 0.5f) });
    send (*processor, noteOn (60));
    renderDirect (*processor, 100);
    EXPECT_EQ (partsOf (*processor).voiceEngine.voices[0].position, 100.0);

    // From 0 to +12 over 200 samples: the step grows sample by sample.
    setParameter (*processor, ParamIDs::pbend, 12.0f);
    // Twelve semitones over 200 samples are 0.06 semitone per sample.
    const float slope = partsOf (*processor).parameterValues.get (ParamIDs::pbend) / 200.0f;
    renderDirect (*processor, 200);

    double expected = 100.0;
    // The first sample already moves by one part of the ramp, 2^(0.06/12) or about 1.0035, and the
    // last by a full 2.0. Starting the ramp at zero instead of i + 1 would miss the tolerance.
    for (int i = 0; i < 200; ++i)
        expected += std::exp2 ((double) (i + 1) * (double) slope / 12.0);
    EXPECT_NEAR (partsOf (*processor).voiceEngine.voices[0].position, expected, 1.0e-6);
}

TEST (Voices, VelocityGainIsSquaredWhenVelocityIsOn)
{
    struct Case
    {
        bool velOn;
        int velocity;
        float expectedGain;
    };
    // Velocity 64 is 0.504 of the maximum and gives 0.254 once squared. With velocity off, even a
    // velocity of 1 plays at full gain.
    const Case cases[] = {
        { true, 64, (64.0f / 127.0f) * (64.0f / 127.0f) },
        { true, 127, 1.0f },
        { true, 1, 1.0f / (127.0f * 127.0f) },
        { false, 64, 1.0f },
        { false, 1, 1.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.velocity) + (c.velOn ? " with velocity on" : " with velocity off"));
        auto processor = makeEngine();
        setParameter (*processor, ParamIDs::velOn, c.velOn ? 1.0f : 0.0f);
        // A sample of constant 1.0 makes each output sample equal to the gain at that moment.
        install (*processor, { constantSample (48000, 1.0f, 2) });
        send (*processor, noteOn (60, c.velocity));

        auto out = renderDirect (*processor, 200); // 1 ms attack, then full sustain
        EXPECT_FLOAT_EQ (out.getSample (0, 150), c.expectedGain);
        EXPECT_FLOAT_EQ (out.getSample (1, 150), c.expectedGain);
    }

    EXPECT_NEAR ((64.0f / 127.0f) * (64.0f / 127.0f), 0.254f, 0.001f);
}

TEST (Voices, MonoSampleFeedsBothSidesAndStereoKeepsThem)
{
    auto processor = makeEngine();
    // Three channels with different values: the output tells which channel each side was read
    // from.
    auto stereo = constantSample (4800, 0.25f, 3);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (1), -0.5f, 4800);
    juce::FloatVectorOperations::fill (stereo.getWritePointer (2), 0.9f, 4800); // never played
    install (*processor, { std::move (stereo) });
    send (*processor, noteOn (60));
    auto out = renderDirect (*processor, 200);
    EXPECT_FLOAT_EQ (out.getSample (0, 150), 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (1, 150), -0.5f);

    // No new note-on follows, because the install restarts the held note on the new sample.
    install (*processor, { constantSample (4800, 0.75f) });
    out = renderDirect (*processor, 200);
    EXPECT_FLOAT_EQ (out.getSample (0, 150), 0.75f);
    EXPECT_FLOAT_EQ (out.getSample (1, 150), 0.75f);
}

TEST (Voices, InfiniteLoopHoldsTheNoteOnlyWithALoop)
{
    // The sample reads 1.0 and its loop 0.5, so the output shows which one is playing.
    const int length = 4000, loopStart = 1000, loopLength = 1500;
    auto makeSample = [&] (bool withLoop)
    {
        TestSample sample { constantSample (length, 1.0f) };
        // The loop start is set in either case, so it is the empty loop buffer alone that marks
        // the sample as having no loop.
        sample.loopStart = loopStart;
        if (withLoop)
            sample.loop = constantLoop (loopLength, 0.5f);
        return sample;
    };

    struct Case
    {
        const char* what;
        bool infLoop;
        bool withLoop;
        bool sounding;
    };
    const Case cases[] = {
        { "loop on", true, true, true },
        { "loop on but the sample has none", true, false, false },
        { "loop off", false, true, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeEngine();
        setParameter (*processor, ParamIDs::infLoop, c.infLoop ? 1.0f : 0.0f);
        setParameter (*processor, ParamIDs::tune, 7.3f); // a fractional step, so the wrap is not on the grid
        install (*processor, makeSample (c.withLoop));
        send (*processor, noteOn (60));

        // At about 1.52 source samples per host sample this covers some 30000, several times the
        // sample's 4000, so a voice that is not looping has ended long before.
        auto out = renderDirect (*processor, 20000);
        EXPECT_EQ (partsOf (*processor).voiceEngine.voices[0].active, c.sounding);
        if (c.sounding)
        {
            EXPECT_FLOAT_EQ (out.getSample (0, 19999), 0.5f);
            EXPECT_GE (partsOf (*processor).voiceEngine.voices[0].position, (double) loopStart);
            // A voice wraps just before it reads and steps on afterwards, so the position left
            // behind may lie past the loop's end by up to one step, here less than 2.
            EXPECT_LT (partsOf (*processor).voiceEngine.voices[0].position, (double) (loopStart + loopLength) + 2.0);
        }
    }
}

TEST (Voices, ReadPositionFollowsTheInterpolatedRampAndTheLoopWrap)
{
    // Sample and loop hold their own index (scaled), so the output reads back the position the
    // voice played at; the reference steps and wraps it the plain way. A short loop at a high
    // pitch is passed more than once within one step.
    struct Case
    {
        float tune;
        int loopLength;
    };
    // At +48 semitones a step is 16 source samples, more than the whole loop of 10. Taking one
    // loop length off would not be enough then, so the wrap needs a remainder.
    const Case cases[] = { { 7.3f, 1500 }, { -20.5f, 300 }, { 48.0f, 10 }, { 40.25f, 7 } };

    const int length = 4000, loopStart = 1000;
    constexpr double scale = 1.0e-4;

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tune) + " semitones over a loop of " + juce::String (c.loopLength));
        juce::AudioBuffer<float> ramp (1, length + 1), loop (1, c.loopLength + 1);
        for (int i = 0; i <= length; ++i)
            ramp.setSample (0, i, (float) (i * scale));
        // The closing sample continues the ramp instead of repeating the first one. An
        // interpolated read in the last interval then still gives the true position and not a
        // slope back to the loop start.
        for (int k = 0; k <= c.loopLength; ++k)
            loop.setSample (0, k, (float) ((loopStart + k) * scale));

        auto processor = makeEngine();
        setParameter (*processor, ParamIDs::infLoop, 1.0f);
        setParameter (*processor, ParamIDs::tune, c.tune);
        install (*processor, { std::move (ramp), hostRate, 0, 250, loopStart, std::move (loop) });
        send (*processor, noteOn (60));
        auto out = renderDirect (*processor, 12000);

        const double step = std::exp2 ((double) partsOf (*processor).parameterValues.get (ParamIDs::tune) / 12.0);
        double position = 250.0;
        int wraps = 0;
        for (int i = 0; i < 12000; ++i)
        {
            // Wrap first, then read, then step, the order the engine is held to. With the loop of
            // 10, position 1002 steps to 1018 and is wrapped to 1000 + fmod (18, 10) = 1008.
            if (position >= loopStart + c.loopLength)
            {
                position = loopStart + std::fmod (position - loopStart, (double) c.loopLength);
                ++wraps;
            }
            if (i > 100) // past the attack
            {
                // Dividing by the scale turns the output back into a position, compared to a
                // hundredth of a source sample.
                ASSERT_NEAR (out.getSample (0, i) / scale, position, 0.01) << "sample " << i;
            }
            position += step;
        }
        // Makes sure the render went through the loop often enough to say something about the
        // wrap.
        EXPECT_GT (wraps, 5);
    }
}

TEST (Voices, SampleEndStopsTheVoiceAtTheLastRealSample)
{
    // The trailing 0 is only read as the right neighbour: the voice ends on reaching it.
    const int length = 1000;
    struct Case
    {
        int note;
        int samplesHeard;
        float lastValue;
    };
    // An octave down the voice steps by 0.5 and lasts 2000 samples, the last read at 999.5, midway
    // between 1.0 and the trailing 0. An octave up it steps by 2, lasts 500 and last reads at 998,
    // a full 1.0.
    const Case cases[] = { { 60, length, 1.0f }, { 48, 2 * length, 0.5f }, { 72, length / 2, 1.0f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        auto processor = makeEngine();
        install (*processor, { constantSample (length, 1.0f) });
        send (*processor, noteOn (c.note));
        auto out = renderDirect (*processor, c.samplesHeard);
        // The voice is still active after its last audible sample; reaching the end is noticed
        // when the next sample is due, hence the extra render of one.
        EXPECT_TRUE (partsOf (*processor).voiceEngine.voices[0].active);
        EXPECT_EQ (out.getSample (0, c.samplesHeard - 1), c.lastValue) << "half way to the trailing 0";
        renderDirect (*processor, 1);
        EXPECT_FALSE (partsOf (*processor).voiceEngine.voices[0].active);
    }
}

TEST (Voices, LoopSwitchedOffWhileLoopingPlaysOnToTheEnd)
{
    auto processor = makeEngine();
    setParameter (*processor, ParamIDs::infLoop, 1.0f);
    install (*processor, { constantSample (4000, 1.0f), hostRate, 0, 0, 1000, constantLoop (1500, 0.5f) });
    send (*processor, noteOn (60));
    renderDirect (*processor, 10000);
    ASSERT_TRUE (partsOf (*processor).voiceEngine.voices[0].active);
    // Where the voice stands inside the loop decides how much of the sample is left once looping
    // is off.
    const double position = partsOf (*processor).voiceEngine.voices[0].position;

    setParameter (*processor, ParamIDs::infLoop, 0.0f);
    auto out = renderDirect (*processor, 4000);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 1.0f) << "back on the sample itself";
    EXPECT_FALSE (partsOf (*processor).voiceEngine.voices[0].active);
    // At one source sample per host sample, output i reads position + i, and 3999 is the last real
    // sample. From a position of 2500, for example, it is heard at index 1499, and index 1500 must
    // be silent.
    const int heard = (int) (3999.0 - position);
    EXPECT_EQ (out.getSample (0, heard + 1), 0.0f);
    EXPECT_GT (out.getSample (0, heard - 1), 0.0f);
}

TEST (Voices, PresetControllersStepAndProgramChangeUsesTheBank)
{
    auto processor = makeEngine();

    juce::MidiBuffer midi;
    // Each of the three messages comes on a channel of its own, and their steps add up to one
    // pending count.
    for (int i = 0; i < 3; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i, 116, 127), 10 * i);
    // A value below 64 counts as the button being let go and requests nothing, so the total stays
    // at 3.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 116, 63), 40);
    juce::AudioBuffer<float> block (2, blockSize);
    processor->processBlock (block, midi);
    EXPECT_EQ (partsOf (*processor).handOff.pendingPresetStep.load(), 3);

    send (*processor, juce::MidiMessage::controllerEvent (1, 117, 63));
    EXPECT_EQ (partsOf (*processor).handOff.pendingPresetStep.load(), 3);

    // 64 is the lowest value that counts as pressed; controller 117 steps back, taking the total
    // from 3 to 2.
    send (*processor, juce::MidiMessage::controllerEvent (4, 117, 64));
    EXPECT_EQ (partsOf (*processor).handOff.pendingPresetStep.load(), 2);

    send (*processor, juce::MidiMessage::controllerEvent (1, 0, 1));
    send (*processor, juce::MidiMessage::controllerEvent (2, 32, 2));
    send (*processor, juce::MidiMessage::programChange (3, 3));
    // Bank and program are packed into one number: (1 * 128 + 2) * 128 + 3 = 16643. The two bank
    // halves and the program arrive on three different channels, so the bank is shared between
    // channels.
    EXPECT_EQ (partsOf (*processor).handOff.pendingProgram.load(), 16643);

    // The bank persists for the next program change.
    send (*processor, juce::MidiMessage::programChange (1, 0));
    // A newer program replaces the pending one, whereas the steps above were added together.
    EXPECT_EQ (partsOf (*processor).handOff.pendingProgram.load(), (1 * 128 + 2) * 128);

    // The message thread takes both over in one update.
    ASSERT_TRUE (testhelpers::serveHandedOffPresetRequests (*processor));
    EXPECT_EQ (partsOf (*processor).handOff.pendingPresetStep.load(), 0);
    // -1 means that no program is waiting; 0 cannot serve for that, being a valid program.
    EXPECT_EQ (partsOf (*processor).handOff.pendingProgram.load(), -1);
}

TEST (Voices, EveryNoteOnRestartsTheWobbleOnset)
{
    auto processor = makeEngine();
    setParameter (*processor, ParamIDs::allFx, 1.0f);
    setParameter (*processor, ParamIDs::wbPower, 1.0f);
    setParameter (*processor, ParamIDs::wbShape, 1000.0f);
    // Two blocks let the effect chain take up the changed parameters before the countdown is read.
    testhelpers::render (*processor, 2, blockSize);

    const auto& wobble = partsOf (*processor).effectChain.getWobble();
    send (*processor, noteOn (60));
    const int full = wobble.getOnsetCountdown();
    // An onset of 1000 ms at 48 kHz; two samples of slack allow for rounding in the parameter's
    // range.
    EXPECT_NEAR (full, 48000, 2);

    // One block makes the countdown run, so that a restart can be told from a counter that was
    // left untouched.
    testhelpers::render (*processor, 1, blockSize);
    const int running = wobble.getOnsetCountdown();
    EXPECT_LT (running, full);

    send (*processor, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 0));
    send (*processor, noteOff (60));
    EXPECT_EQ (wobble.getOnsetCountdown(), running) << "velocity 0 is a note-off";

    setParameter (*processor, ParamIDs::mono, 1.0f);
    // Velocity 1 is the smallest that still counts as a note-on.
    send (*processor, noteOn (64, 1));
    EXPECT_EQ (wobble.getOnsetCountdown(), full) << "in mono mode as well";
}

TEST (Voices, AllNotesOffAndAllSoundOffReleaseEverySoundingVoice)
{
    for (int controller : { 120, 123 })
    {
        SCOPED_TRACE (controller);
        auto processor = makeEngine();
        setParameter (*processor, ParamIDs::release, 100.0f);
        install (*processor, { constantSample (48000, 1.0f) });
        for (int note : { 50, 55, 60, 65 })
            send (*processor, noteOn (note));
        renderDirect (*processor, 480);

        // Sent on channel 9, though the notes came on channel 1.
        send (*processor, juce::MidiMessage::controllerEvent (9, controller, 0));
        auto tail = renderDirect (*processor, 2400);
        EXPECT_EQ (activeVoices (*processor), 4) << "a release, not a cut";
        EXPECT_NEAR (tail.getSample (0, 0), 4.0f, 0.01f);
        // Four voices at 1.0 add up to 4. The release of 100 ms is linear over 4800 samples, so
        // after 2400 of them half is left, about 2.0.
        EXPECT_NEAR (tail.getSample (0, 2399), 4.0f * (1.0f - 2400.0f / 4800.0f), 0.01f);

        // 2400 + 2500 samples go just past the 4800 of the release.
        renderDirect (*processor, 2500);
        EXPECT_EQ (activeVoices (*processor), 0);
    }
}

TEST (Voices, ReleaseRunsItsCourseAcrossBlocksWhateverTheSustain)
{
    // The envelope settings refreshed at each block must not cut a note in its release,
    // which they would with sustain 0 (a release rate of zero ends the envelope at once).
    for (float sustain : { 0.0f, 30.0f, 100.0f })
    {
        SCOPED_TRACE (sustain);
        auto processor = makeEngine();
        setParameter (*processor, ParamIDs::sustain, sustain);
        // The long decay keeps the note loud up to the note-off even with sustain 0: about 92 ms
        // into a 4 s decay the level is still near 0.98, so there is a real release to observe.
        setParameter (*processor, ParamIDs::decay, 4000.0f);
        setParameter (*processor, ParamIDs::release, 500.0f);
        install (*processor, { constantSample (5 * 48000, 0.5f) });

        testhelpers::render (*processor,
                             10,
                             blockSize,
                             [] (int block, juce::MidiBuffer& midi)
                             {
                                 if (block == 0)
                                     midi.addEvent (noteOn (60), 0);
                                 if (block == 8)
                                     midi.addEvent (noteOff (60), 300);
                             });
        // Only 724 of the release's 24000 samples have passed here, but block boundaries with
        // refreshed settings lie among them.
        EXPECT_TRUE (partsOf (*processor).voiceEngine.voices[0].active) << "still in its 500 ms release";

        // 60 blocks are 30720 samples, more than the whole release.
        testhelpers::render (*processor, 60, blockSize);
        EXPECT_FALSE (partsOf (*processor).voiceEngine.voices[0].active);
    }
}

TEST (Voices, LoadWhileAKeyIsHeldRestartsTheNoteAndStopsTheRest)
{
    auto processor = makeEngine();
    setParameter (*processor, ParamIDs::release, 2000.0f);
    install (*processor, { constantSample (48000, 1.0f) });

    send (*processor, noteOn (60));
    send (*processor, noteOn (64));
    renderDirect (*processor, 1000);
    // With a release of 2 s this voice still sounds when the new sample arrives, though its key is
    // up.
    send (*processor, noteOff (64)); // in its release: no key is left to stop it
    renderDirect (*processor, 1000);

    install (*processor, { constantSample (48000, 0.5f), hostRate, 12, 300 });
    auto& held = partsOf (*processor).voiceEngine.voices[0];
    EXPECT_TRUE (held.active);
    // The restart uses the new sample's start offset; the old position belonged to the sample that
    // was replaced.
    EXPECT_EQ (held.position, 300.0);
    EXPECT_EQ (held.note, 60);
    // Stepping a copy leaves the voice's own envelope where it is for the render that follows.
    auto envelope = held.envelope;
    EXPECT_FLOAT_EQ (envelope.getNextSample(), (float) (1.0 / (0.001 * hostRate))) << "attack from zero";
    EXPECT_FALSE (partsOf (*processor).voiceEngine.voices[1].active);

    auto out = renderDirect (*processor, 200);
    EXPECT_FLOAT_EQ (out.getSample (0, 150), 0.5f);
}

TEST (Voices, LoadingAFileWhileAKeyIsHeldRestartsTheNoteAtTheNewStart)
{
    // 30 ms of silence, then a tone: the loader's start offset skips the silence.
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Late.wav");
    {
        juce::AudioBuffer<float> tone (1, 48000);
        // Silence up to sample 1440, 30 ms at 48 kHz, has to be written as zeros, since a new
        // buffer is not cleared.
        tone.clear();
        for (int i = 1440; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * i / 48000.0)));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }

    auto processor = makeEngine();
    // No note-off is sent, so the key is still held when the file is loaded.
    testhelpers::render (*processor,
                         4,
                         blockSize,
                         [] (int block, juce::MidiBuffer& midi)
                         {
                             if (block == 0)
                                 midi.addEvent (noteOn (60), 0);
                         });
    ASSERT_TRUE (partsOf (*processor).voiceEngine.voices[0].active);

    const int generation = partsOf (*processor).sampleStore.sampleGeneration.load();
    partsOf (*processor).sampleStore.loadSampleFromFile (file);
    ASSERT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), generation + 1);
    const int startOffset = partsOf (*processor).sampleStore.getLoadedSample()->startOffset;
    EXPECT_GT (startOffset, 0);
    EXPECT_TRUE (partsOf (*processor).voiceEngine.voices[0].active);
    // Nothing has been rendered since the load, so the position must equal the offset exactly.
    EXPECT_EQ (partsOf (*processor).voiceEngine.voices[0].position, (double) startOffset);
}

TEST (Voices, LoadWhileMonoStopsTheFadingCopies)
{
    auto processor = makeEngine();
    setParameter (*processor, ParamIDs::mono, 1.0f);
    install (*processor, { constantSample (48000, 1.0f) });
    send (*processor, noteOn (60));
    renderDirect (*processor, 100);
    send (*processor, noteOn (62));
    // The copy must be fading when the next sample comes in, or there would be nothing for the
    // install to stop.
    ASSERT_TRUE (partsOf (*processor).voiceEngine.voices[1].active);

    install (*processor, { constantSample (48000, 0.5f) });
    // The copy carries no key and holds a position in the old sample, so it is dropped, while the
    // held note in voice 0 is restarted.
    EXPECT_FALSE (partsOf (*processor).voiceEngine.voices[1].active);
    EXPECT_TRUE (partsOf (*processor).voiceEngine.voices[0].active);
}

TEST (Voices, EmptySampleRendersNothingAndPrepareStopsVoices)
{
    auto processor = makeEngine();
    install (*processor, { constantSample (48000, 1.0f) });
    send (*processor, noteOn (60));
    renderDirect (*processor, 10);

    processor->prepareToPlay (hostRate, blockSize);
    // Checked right after prepareToPlay with no render between, so the voice cannot have ended by
    // itself.
    EXPECT_EQ (activeVoices (*processor), 0);

    // A buffer with no channels and no samples: the note-on and the render must both cope with
    // having nothing to read.
    install (*processor, { juce::AudioBuffer<float>() });
    send (*processor, noteOn (60));
    EXPECT_EQ (renderDirect (*processor, 100).getMagnitude (0, 100), 0.0f);
}

//==============================================================================
TEST (Voices, SixteenVoicesANoteStormAndSampleInstallsDoNotAllocate)
{
    auto processor = makeEngine();
    setParameter (*processor, ParamIDs::release, 500.0f);
    setParameter (*processor, ParamIDs::infLoop, 1.0f);
    setParameter (*processor, ParamIDs::glide, 50.0f);

    auto installLooped = [&] (float level) {
        install (*processor,
                 { constantSample (24000, level, 2), hostRate, 12, 100, 2000, constantLoop (8000, level, 2) });
    };
    installLooped (0.1f);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (3);

    auto runBlock = [&] (int index)
    {
        midi.clear();
        // Switches between poly and mono every 50 blocks, so that both kinds of allocation,
        // including the fading copies, come up within the counted stretch.
        if (index % 50 == 0)
            setParameter (*processor, ParamIDs::mono, (index / 50) % 2 == 0 ? 0.0f : 1.0f);
        for (int e = 0; e < 40; ++e)
        {
            const int note = 30 + random.nextInt (60);
            const int position = random.nextInt (blockSize);
            if (random.nextBool())
                midi.addEvent (noteOn (note, 1 + random.nextInt (127), 1 + random.nextInt (16)), position);
            else
                midi.addEvent (noteOff (note), position);
        }
        midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (blockSize));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 5);
        if (index % 40 == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 200);
        // Preset requests: the stepping controllers, bank select and program changes leave them
        // for the message thread without posting anything.
        if (index % 5 == 0)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 116, 127), 300);
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 117, 64), 301);
            midi.addEvent (juce::MidiMessage::controllerEvent (3, 116, 10), 302);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 0, index % 3), 303);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 32, index % 7), 304);
            midi.addEvent (juce::MidiMessage::programChange (1, index % 128), 305);
            midi.addEvent (juce::MidiMessage::programChange (4, 7), 306);
        }

        // Opened after the MIDI has been built, so that what the test itself allocates is left out
        // and the count covers processBlock.
        ScopedAllocationCounter counter;
        processor->processBlock (block, midi);
        return counter.count();
    };

    // The first 20 blocks are not counted. They are all in poly mode and fill the sixteen voices,
    // which the next check confirms.
    for (int b = 0; b < 20; ++b)
        runBlock (b);
    EXPECT_EQ (activeVoices (*processor), 16);

    std::int64_t allocations = 0;
    for (int b = 20; b < 220; ++b)
    {
        allocations += runBlock (b);
        // Samples are exchanged while voices are playing, so a counted block may be the first to
        // meet a new record; freeing or allocating for it there would show.
        if (b % 30 == 0)
            installLooped (b % 60 == 0 ? 0.1f : 0.2f); // on this thread, but outside the counted blocks
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_NE (partsOf (*processor).handOff.pendingProgram.load(), -1) << "the requests were recorded all the same";
}

namespace
{
/** Only a home for a parameter tree: the voice engine needs nothing else of a processor. */
struct TreeHolder : testhelpers::BareProcessor
{
    juce::AudioProcessorValueTreeState tree { *this, nullptr, "PARAMS", createParameterLayout() };
};

/** length samples of stereo noise and the trailing 0 a sample buffer ends with. */
juce::AudioBuffer<float> noise (int length, int seed)
{
    // The seed makes the content repeatable: two calls with the same length and seed give
    // identical buffers, which the tests below need to compare separate processors.
    juce::AudioBuffer<float> buffer (2, length + 1);
    juce::Random random (seed);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    buffer.clear (length, 1);
    return buffer;
}
} // namespace

// The engine built from its parts alone: the parameter table, a sample store and a hand-off.
TEST (VoiceEngineParts, PlaysTellsTheChainAndQueuesPresetRequestsWithoutTheProcessor)
{
    // The parts are declared in the order they depend on one another: the values need the tree,
    // the store needs the hand-off and the engine needs all of these. They are destroyed in
    // reverse, the engine first.
    TreeHolder holder;
    const ParameterValues values (holder.tree);
    MessageHandOff handOff;
    SampleStore store (handOff);
    store.installBuiltInTone();

    std::vector<int> starts;
    starts.reserve (4);
    // The callback receives the note's place within the block, so the single note at 100 must
    // leave exactly { 100 } behind.
    VoiceEngine engine (values, store, handOff, [&starts] (int position) { starts.push_back (position); });
    engine.prepare (hostRate);

    juce::MidiBuffer midi;
    midi.addEvent (noteOn (60), 100);
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 200);
    juce::AudioBuffer<float> work (2, blockSize);
    work.clear();
    engine.process (work, midi, blockSize);

    EXPECT_EQ (starts, std::vector<int> { 100 });
    EXPECT_EQ (work.getMagnitude (0, 0, 100), 0.0f) << "nothing before the note";
    EXPECT_GT (work.getMagnitude (0, 100, blockSize - 100), 0.0f);
    // No bank was selected, so the packed number is the program alone.
    EXPECT_EQ (handOff.pendingProgram.load(), 5);
    EXPECT_TRUE (engine.voices[0].active);

    // An install that restarts held notes reaches the engine through the store.
    engine.voices[0].position = 1000.0;
    auto record = std::make_shared<LoadedSample>();
    record->buffer = constantSample (4000, 0.5f);
    record->startOffset = 7;
    // The position was moved to 1000 beforehand, so arriving at 7 can only come from the restart
    // and not from the playing.
    store.installSample (std::move (record), true);
    EXPECT_EQ (engine.voices[0].position, 7.0);
}

// Sixteen voices rendered together give, float for float, what each gives alone summed in
// voice order: through loop wraps, voices reaching the sample's end inside a block, a voice
// released among held ones, and gains that differ voice by voice.
TEST (Voices, SixteenTogetherSumExactlyAsEachAloneInVoiceOrder)
{
    constexpr int numVoices = VoiceEngine::numVoices;
    constexpr int blocks = 40;
    constexpr int releasedVoice = 5, releaseBlock = 10;

    for (const bool looping : { true, false })
    {
        SCOPED_TRACE (looping ? "looping" : "to the sample's end");

        const auto sample = [&]
        {
            // A loop of 3001 samples is used from a buffer of 3002, whose closing sample is then
            // overwritten with the first, so that the wrap joins up.
            auto loop = looping ? noise (3001, 2) : juce::AudioBuffer<float> {};
            if (looping)
                for (int c = 0; c < 2; ++c)
                    loop.setSample (c, 3001, loop.getSample (c, 0));
            // A source rate of 44.1 kHz gives fractional steps, so the reads are interpolated.
            // Without a loop the sample is short enough for the lowest note to reach its end
            // within the 40 blocks.
            return TestSample (noise (looping ? 40000 : 5000, 1), 44100.0, 0, 0, looping ? 1500 : 0, std::move (loop));
        };

        // Each processor is set up alike and gets the same noise from the same seeds, so any
        // difference in the sums comes from the rendering.
        const auto makeVoices = [&]
        {
            auto processor = makeEngine();
            setParameter (*processor, ParamIDs::velOn, 1.0f);
            setParameter (*processor, ParamIDs::infLoop, looping ? 1.0f : 0.0f);
            setParameter (*processor, ParamIDs::sustain, 70.0f);
            setParameter (*processor, ParamIDs::release, 50.0f);
            install (*processor, sample());
            return processor;
        };
        const auto noteOf = [] (int v) { return 40 + 3 * v; };
        // 20 to 125 over the sixteen voices, all distinct, so a gain applied to the wrong voice
        // changes the sum.
        const auto velocityOf = [] (int v) { return 20 + 7 * v; };

        // Together on the wide vector path where the processor has it, each alone on the
        // baseline one: the two give the same floats.
        auto together = makeVoices();
        partsOf (*together).voiceEngine.wideVectors = VoiceEngine::wideVectorsAvailable();
        std::vector<ProcessorPtr> alone;
        for (int v = 0; v < numVoices; ++v)
        {
            send (*together, noteOn (noteOf (v), velocityOf (v)));
            alone.push_back (makeVoices());
            partsOf (*alone.back()).voiceEngine.wideVectors = false;
            send (*alone.back(), noteOn (noteOf (v), velocityOf (v)));
        }

        int ended = 0;
        for (int block = 0; block < blocks; ++block)
        {
            if (block == releaseBlock)
            {
                send (*together, noteOff (noteOf (releasedVoice)));
                // The same note-off goes to the voice that plays alone, at the same block
                // boundary; otherwise the two sides would part from here on.
                send (*alone[(size_t) releasedVoice], noteOff (noteOf (releasedVoice)));
            }

            const auto mixed = renderDirect (*together, blockSize);
            juce::AudioBuffer<float> summed (2, blockSize);
            summed.clear();
            // Going through the processors in voice order matters: float addition depends on its
            // order, and the comparison below allows no difference at all.
            for (auto& single : alone)
            {
                const auto own = renderDirect (*single, blockSize);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        summed.setSample (c, i, summed.getSample (c, i) + own.getSample (c, i));
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (mixed.getSample (c, i), summed.getSample (c, i))
                        << "block " << block << ", channel " << c << ", sample " << i;
            ended = numVoices - activeVoices (*together);
        }

        // Looping voices are held for good, so just the one that was released ends.
        EXPECT_EQ (ended, looping ? 1 : numVoices)
            << "the released voice ends, and without a loop every voice reaches the end";
    }
}

TEST (Voices, EveryVoiceGivesThePlainPerSampleReadBitForBit)
{
    // A plain model of each voice, one sample at a time (envelope step, loop wrap by fmod,
    // end test, interpolated read, gains), summed in voice order, against the engine with
    // envelopes in every stage, held groups forming and breaking, and blocks of odd sizes.
    constexpr int numVoices = VoiceEngine::numVoices;
    // 12 and 21: eight samples at a time, then four, then one (the wide path).
    const int blockSizes[] = { 512, 1, 3, 7, 64, 130, 255, 4, 33, 12, 21 };
    constexpr int blocks = 60;

    struct Case
    {
        const char* name;
        int length, loopStart, loopLength; // loopLength 0: no loop
        int lowestNote, noteSpacing;
    };
    // In the short loop the top note is 115, which moves about 22 source samples at a time over a
    // loop of 9 and so passes it more than twice per step. The loopless sample is short enough for
    // its lowest note, 52, to finish in the 60 blocks.
    const Case cases[] = { { "a long loop", 40000, 1500, 3001, 40, 3 },
                           { "to the sample's end", 2500, 0, 0, 52, 3 },
                           { "a short loop passed at high pitches", 5000, 700, 9, 70, 3 } };

    // The baseline path is tested on any machine, the wide one where the processor offers it; both
    // are held to the same model.
    std::vector<bool> paths { false };
    if (VoiceEngine::wideVectorsAvailable())
        paths.push_back (true);

    for (const bool wide : paths)
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (wide ? ", wide vectors" : ", baseline vectors"));
            const bool looping = c.loopLength > 0;
            auto sample = noise (c.length, 1);
            auto loop = looping ? noise (c.loopLength, 2) : juce::AudioBuffer<float> {};
            if (looping)
                for (int ch = 0; ch < 2; ++ch)
                    loop.setSample (ch, c.loopLength, loop.getSample (ch, 0));

            auto processor = makeEngine();
            partsOf (*processor).voiceEngine.wideVectors = wide;
            setParameter (*processor, ParamIDs::velOn, 1.0f);
            setParameter (*processor, ParamIDs::infLoop, looping ? 1.0f : 0.0f);
            setParameter (*processor, ParamIDs::attack, 5.0f);
            setParameter (*processor, ParamIDs::decay, 20.0f);
            setParameter (*processor, ParamIDs::sustain, 70.0f);
            setParameter (*processor, ParamIDs::release, 30.0f);
            // Sample and loop are passed as copies because the model goes on reading the
            // originals.
            install (*processor, TestSample (sample, 44100.0, 0, 100, c.loopStart, loop));

            // The model's state for one voice. An envelope of the same JUCE class steps along on
            // its own here, separate from the engine's.
            struct PlainVoice
            {
                bool active = false;
                int note = -1;
                double position = 0.0, step = 0.0;
                juce::ADSR envelope;
                float velocityGain = 1.0f;
            };
            std::array<PlainVoice, numVoices> plain;
            const auto& engineVoices = partsOf (*processor).voiceEngine.voices;

            const auto read = [&] (const juce::AudioBuffer<float>& x, int channel, double p)
            {
                const auto j = (int) p;
                const auto f = (float) (p - (double) j);
                // Written with the same float operations in the same order as the engine's read is
                // expected to give; an equal formula arranged differently could round differently
                // and fail the exact comparison. At the last real sample, j + 1 is the trailing 0.
                return (1.0f - f) * x.getSample (channel, j) + f * x.getSample (channel, j + 1);
            };

            int ended = 0;
            for (int block = 0; block < blocks; ++block)
            {
                // Two notes start every other block until all sixteen play; two are let go.
                if (block % 2 == 0 && block / 2 < numVoices / 2)
                {
                    for (int k = 0; k < 2; ++k)
                    {
                        // Blocks 0, 2, 4 up to 14 start voices 0 and 1, 2 and 3, and so on to 14
                        // and 15.
                        const int v = block + k;
                        const int note = c.lowestNote + c.noteSpacing * v;
                        send (*processor, noteOn (note, 30 + 6 * v));
                        // The model is tied to the engine by voice number, so the note must have
                        // landed on exactly that voice; no voice has been released yet that could
                        // be reused.
                        ASSERT_EQ (engineVoices[(size_t) v].note, note);
                        auto& model = plain[(size_t) v];
                        model.active = true;
                        model.note = note;
                        // Start position, envelope and velocity gain are taken over from the
                        // engine just after the note-on, before any sample is rendered. The step
                        // is worked out independently, so the stepping is truly under test.
                        model.position = engineVoices[(size_t) v].position;
                        model.step = std::exp2 (((double) note - 60.0) / 12.0) * (44100.0 / hostRate);
                        model.envelope = engineVoices[(size_t) v].envelope;
                        model.velocityGain = engineVoices[(size_t) v].velocityGain;
                    }
                }
                for (const int v : { 5, 11 })
                {
                    // Voice 5 is let go at block 17 and voice 11 at block 23, after all sixteen
                    // have started.
                    if (block == 12 + v)
                    {
                        send (*processor, noteOff (plain[(size_t) v].note));
                        plain[(size_t) v].envelope.noteOff();
                    }
                }

                // Eleven sizes are cycled through the 60 blocks, so envelope stages and loop wraps
                // fall at ever different places in a block.
                const int n = blockSizes[(size_t) block % std::size (blockSizes)];
                const auto out = renderDirect (*processor, n);

                juce::AudioBuffer<float> expected (2, n);
                expected.clear();
                for (auto& model : plain)
                {
                    for (int i = 0; i < n && model.active; ++i)
                    {
                        // The envelope steps first and its new value applies to this very sample;
                        // the wrap and the end test come after it.
                        const float e = model.envelope.getNextSample();
                        if (looping && model.position >= c.loopStart + c.loopLength)
                            model.position =
                                c.loopStart + std::fmod (model.position - c.loopStart, (double) c.loopLength);
                        // A voice that ends adds nothing at this sample. Without a loop that
                        // happens on reaching the trailing 0, so position length itself is not
                        // played.
                        if (! model.envelope.isActive() || (! looping && model.position >= c.length))
                        {
                            model.active = false;
                            ++ended;
                            break;
                        }

                        // From the loop start on, reads come from the loop buffer even on the
                        // first pass, before any wrap.
                        const bool inLoop = looping && model.position >= c.loopStart;
                        for (int ch = 0; ch < 2; ++ch)
                        {
                            const float x = inLoop ? read (loop, ch, model.position - c.loopStart)
                                                   : read (sample, ch, model.position);
                            // Multiplied left to right and added voice by voice, because the exact
                            // comparison depends on this order of rounding.
                            expected.setSample (ch, i, expected.getSample (ch, i) + x * e * model.velocityGain);
                        }
                        model.position += model.step;
                    }
                }

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i))
                            << "block " << block << ", channel " << ch << ", sample " << i;
                // The state is compared too: a voice that runs on in silence would not show in the
                // audio.
                for (int v = 0; v < numVoices; ++v)
                    ASSERT_EQ (engineVoices[(size_t) v].active, plain[(size_t) v].active)
                        << "block " << block << ", voice " << v;
            }

            // With a loop, just voices 5 and 11 end, the two that were released.
            EXPECT_EQ (ended, looping ? 2 : numVoices)
                << "the released voices end, and without a loop every voice reaches the end";
        }
}
