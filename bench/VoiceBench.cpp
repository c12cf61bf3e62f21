#include "KettlewaxProcessorProbe.h"

#include "BareRead.h"
#include "BenchSignals.h"
#include "HeldVoices.h"

#include <benchmark/benchmark.h>

// The voice engine's cost per voice and sample against the least any sample player must do:
// one stereo linear-interpolated read per voice-sample.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numVoices = KettlewaxAudioProcessor::numVoices;
static_assert (BareRead::numHeads == numVoices);
constexpr int sampleLength = 10 * 48000;
constexpr int loopStart = 48000, loopLength = 4 * 48000;

using benchsignals::fullScaleNoise;

using benchsignals::setRaw;

void reportPerVoiceSample (benchmark::State& state)
{
    state.counters["per_voice_sample"] = benchmark::Counter ((double) state.iterations() * blockSize * numVoices,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Sixteen held, looping voices; with range(0) = 1 they glide and the wheel moves every
    block, so every sample pays for its own pitch ratio; with range(1) = 1 in the High quality. */
void renderVoices16 (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ScopedNoDenormals noDenormals;
    const bool moving = state.range (0) != 0;
    const bool high = state.range (1) != 0;

    KettlewaxAudioProcessor processor;
    benchsignals::preparePolyphonicLooping (processor, rate, blockSize);
    if (moving)
        setRaw (processor, ParamIDs::glide, 2000.0f);
    setRaw (processor, ParamIDs::sustain, 80.0f);
    juce::AudioBuffer<float> work (2, blockSize);

    benchsignals::installNoiseSample (processor, sampleLength, loopStart, loopLength);
    if (high)
        partsOf (processor).sampleStore.setReadQuality (dsp::ReadQuality::high);

    {
        const juce::ScopedLock sl (partsOf (processor).sampleStore.sampleLock);

        benchsignals::holdNotes (processor, numVoices);

        // A gliding voice keeps gliding: its target sits far from where it started.
        if (moving)
            for (auto& voice : partsOf (processor).voiceEngine.voices)
                voice.currentPitch = voice.targetPitch - 24.0f;
    }

    int block = 0;
    for (auto _ : state)
    {
        work.clear();
        const juce::ScopedLock sl (partsOf (processor).sampleStore.sampleLock);
        if (moving)
            partsOf (processor).voiceEngine.handleMidiEvent (juce::MidiMessage::pitchWheel (1, (block++ * 97) % 16384));
        partsOf (processor).voiceEngine.renderVoices (work, 0, blockSize);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    int sounding = 0;
    for (auto& voice : partsOf (processor).voiceEngine.voices)
        sounding += voice.active ? 1 : 0;
    if (sounding != numVoices)
        state.SkipWithError ("voices stopped during the run");

    reportPerVoiceSample (state);
}

/** Times a bare read of sixteen heads (BareRead or BareHighRead), block after block. */
template <typename Bare>
void timeBare (benchmark::State& state, Bare& bare)
{
    juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> work (2, blockSize);

    for (auto _ : state)
    {
        work.clear();
        bare.run (work, blockSize);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportPerVoiceSample (state);
}

/** The floor: the bare interpolated read of sixteen heads over a loop-sized buffer. */
void bareInterpolatedRead16 (benchmark::State& state)
{
    BareRead bare (fullScaleNoise (2, loopLength + 1), rate);
    timeBare (state, bare);
}

/** The High read's floor: the same heads' band-limited reads, their bus and its low-pass. */
void bareHighRead16 (benchmark::State& state)
{
    BareHighRead bare (fullScaleNoise (2, sampleLength), rate);
    timeBare (state, bare);
}
} // namespace

BENCHMARK (renderVoices16)
    ->ArgNames ({ "gliding", "high" })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 })
    ->Args ({ 0, 1 })
    ->Args ({ 1, 1 })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (bareInterpolatedRead16)->Unit (benchmark::kMicrosecond);
BENCHMARK (bareHighRead16)->Unit (benchmark::kMicrosecond);
