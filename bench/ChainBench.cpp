#include "KettlewaxProcessorProbe.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

// Cost of the doubler, delay, reverb and wobble stages, and of the whole chain, on 48 kHz stereo
// noise in blocks of 512 samples. Counters: ns_per_sample (one stereo frame) and realtime_x for
// one core. The other four stages have their own benchmarks.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Times process on a fresh copy of the noise block each iteration. */
template <typename Process>
void runStage (benchmark::State& state, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    const auto source = benchsignals::noise (blockSize, 42);
    juce::AudioBuffer<float> work (2, blockSize);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, 0, blockSize);
        process (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    const auto samples = (double) state.iterations() * blockSize;
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

void doublerFlanger (benchmark::State& state)
{
    DoublerFlanger stage;
    stage.prepare (rate, blockSize);
    const DoublerFlanger::Settings settings { 35.0f, 50.0f, 0.4f, 40.0f, 50.0f, true };
    runStage (state, [&] (auto& work) { stage.process (work, blockSize, settings); });
}

void stereoDelay (benchmark::State& state)
{
    StereoDelay stage;
    stage.prepare (rate, blockSize);
    const StereoDelay::Settings settings { 350.0f, 40.0f, 25.0f };
    runStage (state, [&] (auto& work) { stage.process (work, blockSize, settings); });
}

void reverb (benchmark::State& state)
{
    ReverbStage stage;
    stage.prepare (rate, blockSize);
    const ReverbStage::Settings settings { 60.0f, 50.0f, 20.0f };
    runStage (state, [&] (auto& work) { stage.process (work, blockSize, settings); });
}

void wobble (benchmark::State& state)
{
    Wobble stage;
    stage.prepare (rate, blockSize);
    const Wobble::Settings settings { 2.0f, 50.0f, 0.0f };
    runStage (state, [&] (auto& work) { stage.process (work, blockSize, settings); });
}

/** The eight stages through the chain with every switch on, without the voices. */
void wholeChain (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KettlewaxAudioProcessor processor;
    for (auto* id : ParamIDs::stagePowers)
        partsOf (processor).parameters.getParameter (id)->setValueNotifyingHost (1.0f);
    partsOf (processor).parameters.getParameter (ParamIDs::allFx)->setValueNotifyingHost (1.0f);

    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    runStage (
        state,
        [&] (auto& work) {
            partsOf (processor).effectChain.process (work, blockSize, partsOf (processor).chainParameters.read (120.0));
        });
}
} // namespace

BENCHMARK (doublerFlanger)->Unit (benchmark::kMicrosecond);
BENCHMARK (stereoDelay)->Unit (benchmark::kMicrosecond);
BENCHMARK (reverb)->Unit (benchmark::kMicrosecond);
BENCHMARK (wobble)->Unit (benchmark::kMicrosecond);
BENCHMARK (wholeChain)->Unit (benchmark::kMicrosecond);
