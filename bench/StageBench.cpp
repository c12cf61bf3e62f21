#include "dsp/CutoffFilter.h"
#include "dsp/Preamp.h"
#include "dsp/Saturator.h"
#include "dsp/Smash.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

// The last four stages of the chain, each on its own: stereo, 48 kHz, time per sample frame
// (the "per_sample" counter).
namespace
{
constexpr double benchRate = 48000.0;

template <typename ProcessBlock>
void runStage (benchmark::State& state, ProcessBlock&& processBlock)
{
    juce::ScopedNoDenormals noDenormals;
    const int blockSize = (int) state.range (0);
    const auto source = benchsignals::noise (blockSize, 1);
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        // Fresh input each block so the stages never settle into silence.
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, 0, blockSize);
        processBlock (block, blockSize);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Seconds per frame, printed with an SI prefix ("46n" is 46 ns).
    state.counters["per_sample"] =
        benchmark::Counter ((double) blockSize,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void saturatorStage (benchmark::State& state)
{
    Saturator saturator;
    saturator.prepare (benchRate, (int) state.range (0));
    runStage (state, [&] (juce::AudioBuffer<float>& b, int n) { saturator.process (b, n, { 12.0f, 30.0f, 80.0f }); });
}

void smashStage (benchmark::State& state)
{
    Smash smash;
    smash.prepare (benchRate, (int) state.range (0));
    runStage (state, [&] (juce::AudioBuffer<float>& b, int n) { smash.process (b, n, {}); });
}

void cutoffStage (benchmark::State& state)
{
    CutoffFilter filter;
    filter.prepare (benchRate, (int) state.range (0));
    runStage (state, [&] (juce::AudioBuffer<float>& b, int n) { filter.process (b, n, { 60.0f }); });
}

void preampStage (benchmark::State& state)
{
    Preamp preamp;
    preamp.prepare (benchRate, (int) state.range (0));
    runStage (state, [&] (juce::AudioBuffer<float>& b, int n) { preamp.process (b, n, { 50.0f }); });
}
} // namespace

BENCHMARK (saturatorStage)->Arg (512)->Arg (64);
BENCHMARK (smashStage)->Arg (512)->Arg (64);
BENCHMARK (cutoffStage)->Arg (512)->Arg (64);
BENCHMARK (preampStage)->Arg (512)->Arg (64);
