#include "dsp/CutoffPreampPass.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <functional>

// The chain's two always-on stages, the cutoff and the preamp, as a pair: one after the other
// (each stage's own pass) against both in one pass (dsp::cutoffThenPreamp), with each stage
// alone beside them. Interleaved block by block in one run, so that a busy machine slows all
// four alike; ns per stereo frame, with the settings and the input of the stage benchmarks
// (48 kHz, 512-frame blocks, cutoff at 60, preamp at 50).
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using Clock = std::chrono::steady_clock;

void cutoffAndPreamp (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;

    struct Contender
    {
        const char* name;
        CutoffFilter cutoff;
        Preamp preamp;
        std::function<void (Contender&, juce::AudioBuffer<float>&)> process;
        double seconds = 0.0;
    };

    const CutoffFilter::Settings cutoffSettings { 60.0f };
    const Preamp::Settings preampSettings { 50.0f };

    std::array<Contender, 4> contenders { {
        { "ns_cutoff", {}, {}, [&] (Contender& c, auto& work) { c.cutoff.process (work, blockSize, cutoffSettings); } },
        { "ns_preamp", {}, {}, [&] (Contender& c, auto& work) { c.preamp.process (work, blockSize, preampSettings); } },
        { "ns_one_after_the_other",
          {},
          {},
          [&] (Contender& c, auto& work)
          {
              c.cutoff.process (work, blockSize, cutoffSettings);
              c.preamp.process (work, blockSize, preampSettings);
          } },
        { "ns_one_pass",
          {},
          {},
          [&] (Contender& c, auto& work)
          {
              benchmark::DoNotOptimize (
                  dsp::cutoffThenPreamp (c.cutoff, cutoffSettings, c.preamp, preampSettings, work, blockSize));
          } },
    } };

    for (auto& c : contenders)
    {
        c.cutoff.prepare (rate, blockSize);
        c.preamp.prepare (rate, blockSize);
    }

    const auto source = benchsignals::noise (blockSize, 1);
    juce::AudioBuffer<float> work (2, blockSize);

    for (auto _ : state)
    {
        for (auto& c : contenders)
        {
            // Fresh input each block so the stages never settle into silence.
            for (int channel = 0; channel < 2; ++channel)
                work.copyFrom (channel, 0, source, channel, 0, blockSize);

            const auto start = Clock::now();
            c.process (c, work);
            c.seconds += std::chrono::duration<double> (Clock::now() - start).count();
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
    }

    const double frames = (double) state.iterations() * blockSize;
    for (auto& c : contenders)
        state.counters[c.name] = c.seconds * 1.0e9 / frames;

    state.counters["one_pass_speedup"] = contenders[2].seconds / contenders[3].seconds;
}
} // namespace

BENCHMARK (cutoffAndPreamp)->Unit (benchmark::kMicrosecond);
