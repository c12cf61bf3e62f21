#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "MessageHandOff.h"
#include "Parameters.h"
#include "SampleStore.h"
#include "Voice.h"

#include <array>
#include <atomic>
#include <functional>

/** MIDI in, sixteen sample voices out: notes (poly, or mono with glide and a fading hand-off
    copy), pitch bend, bank select and the controllers, the render of the loaded sample and the
    polyphony gain over the mix.

    Audio thread. Everything but process() and prepare() expects sampleLock held (process takes
    it for the whole block). Nothing here allocates or posts a message: program changes and
    preset steps wait in the hand-off for the message thread.
*/
class VoiceEngine
{
public:
    static constexpr int numVoices = 16;

    /** noteStarted is told of every note-on with a velocity above 0, with its sample position in
        the block (the wobble stage restarts on it). */
    VoiceEngine (const ParameterValues& parameters,
                 SampleStore& store,
                 MessageHandOff& handOff,
                 std::function<void (int samplePosition)> noteStarted);
    ~VoiceEngine();

    /** Sets the rate the voices run at and silences them: they, the bend's glide and the
        polyphony gain start as a new engine's (takes sampleLock). */
    void prepare (double sampleRate);

    /** Renders the voices into the first numSamples of work's two channels, which the caller
        has cleared, handling midi's events at their positions. Takes sampleLock for the whole
        block. */
    void process (juce::AudioBuffer<float>& work, const juce::MidiBuffer& midi, int numSamples);

    /** samplePosition: where in the block the event falls (the voices are rendered up to it). */
    void handleMidiEvent (const juce::MidiMessage& message, int samplePosition = 0);
    void renderVoices (juce::AudioBuffer<float>& work, int startSample, int numSamples);
    void restartHeldVoices();

    /** Whether this processor has the wider vector instructions (AVX2) the voices can render
        with; they give the very same floats as the baseline ones. */
    static bool wideVectorsAvailable() noexcept;

    //==============================================================================
    std::array<Voice, numVoices> voices;
    bool wideVectors = wideVectorsAvailable(); // false: the baseline path (tests compare the two)
    double hostSampleRate = 48000.0;
    float wheelBend = 0.0f, appliedBend = 0.0f;
    float polyphonyGain = 1.0f;
    int bankSelectMsb = 0, bankSelectLsb = 0;

private:
    // The raw values of the parameters the engine reads, taken from the table once, so that MIDI
    // events and render calls never search for them.
    struct Values
    {
        explicit Values (const ParameterValues&);
        const std::atomic<float>&attack, &decay, &sustain, &release;
        const std::atomic<float>&glide, &tune, &pbend;
        const std::atomic<float>&mono, &velOn, &infLoop;
    };
    const Values values;

    SampleStore& store;
    MessageHandOff& handOff;
    std::function<void (int)> noteStarted;

    // Where, in samples from the start of the last renderVoices call, each voice that held a
    // note ended during it; the polyphony gain counts such a voice up to that sample.
    std::array<int, numVoices> heldVoiceEnds {};
    int numHeldVoiceEnds = 0;

    // The High quality's voices sum at twice the output rate here (see dsp::TwiceRateBus).
    dsp::TwiceRateBus highBus;
    bool highBusLive = false;

    int chooseVoiceForPolyNote() const noexcept;
    void handOffMonoVoice() noexcept;
    void startNote (int noteNumber, int velocity, int samplePosition) noexcept;
    void stopNote (int noteNumber) noexcept;
    void releaseAllVoices() noexcept;

    /** Scales [startSample, startSample + numSamples) of work by the gain that follows the
        held-voice count: 1 / sqrt (count), falling in 10 ms, rising in 150 ms. */
    void applyPolyphonyGain (juce::AudioBuffer<float>& work, int startSample, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE (VoiceEngine)
};
