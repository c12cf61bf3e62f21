/*
 * Starts sixteen notes in one untimed block, times further processBlock calls while they hold,
 * then reports the voices still active and the speed against real time.
 */
#include "KettlewaxProcessorProbe.h"

#include <benchmark/benchmark.h>

namespace
{
// The whole instrument: 16 held voices through every stage, as a real-time factor.
void wholeInstrument (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int) state.range (0);
    const double rate = 48000.0;

    KettlewaxAudioProcessor processor;

    // Whatever the start-up preset says: every stage on, and notes that hold on the loop.
    auto set = [&processor] (const char* id, float plainValue)
    {
        auto* parameter = partsOf (processor).parameters.getParameter (id);
        // setValueNotifyingHost takes a normalised 0 to 1 value, so a plain one such as sustain's
        // 80 is converted first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };
    for (auto* id : ParamIDs::stagePowers)
        set (id, 1.0f);
    for (auto* id : { ParamIDs::allFx, ParamIDs::infLoop })
        set (id, 1.0f);
    set (ParamIDs::mono, 0.0f);
    set (ParamIDs::sustain, 80.0f);

    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int v = 0; v < 16; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + v * 2, (juce::uint8) 100), 0);
    processor.processBlock (block, midi);
    // Left in, the note-ons would start the notes again in every timed block.
    midi.clear();

    for (auto _ : state)
    {
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Counted after the timing: below 16, the speed describes a lighter load.
    int sounding = 0;
    for (auto& voice : partsOf (processor).voiceEngine.voices)
        sounding += voice.active ? 1 : 0;
    state.counters["voices"] = sounding;

    // 512 frames at 48 kHz last about 10.67 ms, so blocks taking 0.1 ms each give roughly 107.
    const double audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (wholeInstrument)->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
