#include "KettlewaxProcessorProbe.h"

#include "HeldVoices.h"

#include <benchmark/benchmark.h>

// The voices as a host plays them: notes that start and stop, so most envelopes are in their
// attack, decay or release, against the held voices of the voice benchmark. Per voice-sample
// of the voices sounding at the start of each block.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int sampleLength = 10 * 48000;
constexpr int loopStart = 48000, loopLength = 4 * 48000;
constexpr int heldBlocks = 10; // a note sounds ten blocks, then its 40 ms release

using benchsignals::setRaw;

int soundingVoices (KettlewaxAudioProcessor& processor)
{
    int sounding = 0;
    for (auto& voice : partsOf (processor).voiceEngine.voices)
        sounding += voice.active ? 1 : 0;
    return sounding;
}

/** range(0) = 0: sixteen held voices; 1: a new note every block, each let go ten blocks on
    (about fourteen sounding, twelve of them with a moving envelope). */
void playVoices (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ScopedNoDenormals noDenormals;
    const bool moving = state.range (0) != 0;

    KettlewaxAudioProcessor processor;
    benchsignals::preparePolyphonicLooping (processor, rate, blockSize);
    setRaw (processor, ParamIDs::attack, 30.0f);
    setRaw (processor, ParamIDs::decay, 60.0f);
    setRaw (processor, ParamIDs::sustain, 60.0f);
    setRaw (processor, ParamIDs::release, 40.0f);
    benchsignals::installNoiseSample (processor, sampleLength, loopStart, loopLength);

    const auto noteOf = [] (int block) { return 36 + (block * 5) % 48; };

    int block = 0;
    const auto playBlockEvents = [&]
    {
        if (block >= heldBlocks)
            partsOf (processor).voiceEngine.handleMidiEvent (
                juce::MidiMessage::noteOff (1, noteOf (block - heldBlocks)));
        partsOf (processor).voiceEngine.handleMidiEvent (
            juce::MidiMessage::noteOn (1, noteOf (block), (juce::uint8) 100));
        ++block;
    };

    juce::AudioBuffer<float> work (2, blockSize);
    {
        const juce::ScopedLock sl (partsOf (processor).sampleStore.sampleLock);
        if (moving)
        {
            // Into the steady pattern before timing starts.
            for (int b = 0; b < 4 * heldBlocks; ++b)
            {
                playBlockEvents();
                partsOf (processor).voiceEngine.renderVoices (work, 0, blockSize);
            }
        }
        else
        {
            benchsignals::holdNotes (processor, KettlewaxAudioProcessor::numVoices);
        }
    }

    double voiceSamples = 0.0;
    for (auto _ : state)
    {
        work.clear();
        const juce::ScopedLock sl (partsOf (processor).sampleStore.sampleLock);
        if (moving)
            playBlockEvents();
        voiceSamples += (double) soundingVoices (processor) * blockSize;
        partsOf (processor).voiceEngine.renderVoices (work, 0, blockSize);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.counters["per_voice_sample"] =
        benchmark::Counter (voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voice_samples"] = voiceSamples;
}

/** The same with a fixed number of blocks, for instruction counts
    (valgrind --tool=callgrind with --toggle-collect on
    'VoiceEngine::renderVoices(juce::AudioBuffer<float>&, int, int)', the full name: a pattern would
    also match its lambdas and toggle the count off inside them). */
void playVoicesCounted (benchmark::State& state) { playVoices (state); }
} // namespace

BENCHMARK (playVoices)->ArgName ("moving")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (playVoicesCounted)->ArgName ("moving")->Arg (0)->Arg (1)->Iterations (2000)->Unit (benchmark::kMicrosecond);
