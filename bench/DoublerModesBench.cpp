#include "BenchSignals.h"
#include "dsp/DoublerFlanger.h"

#include <benchmark/benchmark.h>

// The doubler/flanger in its other settings, beside the doubler at its knobs' defaults in
// ChainBench: the flanger at its defaults, and a fast, wide, full-feedback flanger whose delay
// moves by more than a sample per sample at times. 48 kHz stereo noise in blocks of 512
// samples; ns_per_sample is one stereo frame.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void runDoubler (benchmark::State& state, const DoublerFlanger::Settings& settings)
{
    juce::ScopedNoDenormals noDenormals;
    DoublerFlanger stage;
    stage.prepare (rate, blockSize);
    const auto source = benchsignals::noise (blockSize, 42);
    juce::AudioBuffer<float> work (2, blockSize);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, 0, blockSize);
        stage.process (work, blockSize, settings);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    const auto samples = (double) state.iterations() * blockSize;
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void flanger (benchmark::State& state) { runDoubler (state, { 35.0f, 50.0f, 0.4f, 40.0f, 50.0f, false }); }
void fastWideFlanger (benchmark::State& state) { runDoubler (state, { 0.0f, 100.0f, 10.0f, 95.0f, 100.0f, false }); }
} // namespace

BENCHMARK (flanger)->Unit (benchmark::kMicrosecond);
BENCHMARK (fastWideFlanger)->Unit (benchmark::kMicrosecond);
