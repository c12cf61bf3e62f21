#include "dsp/ReverbStage.h"
#include "dsp/StereoReverb.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

// The reverb on its own with each of its kernels, on the stage benchmarks' input (48 kHz, blocks
// of 512, the stage's default knobs): ns_per_sample is one stereo frame. Argument 0 is the
// 128-bit kernel, 1 the AVX one (skipped where the processor lacks AVX).
namespace
{
void stereoReverb (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const auto kernel = state.range (0) == 0 ? StereoReverb::Kernel::sse2 : StereoReverb::Kernel::avx;
    if (kernel == StereoReverb::Kernel::avx && ! StereoReverb::avxAvailable())
    {
        state.SkipWithError ("no AVX");
        return;
    }

    juce::ScopedNoDenormals noDenormals;
    StereoReverb reverb;
    reverb.setSampleRate ((double) state.range (1));
    reverb.useKernel (kernel);
    reverb.setParameters (ReverbStage::mapParameters (60.0f, 50.0f, 20.0f));

    const auto source = benchsignals::noise (blockSize, 42);
    juce::AudioBuffer<float> work (2, blockSize);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, 0, blockSize);
        reverb.processStereo (work.getWritePointer (0), work.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    const auto samples = (double) state.iterations() * blockSize;
    state.counters["ns_per_sample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (stereoReverb)
    ->Args ({ 0, 48000 })
    ->Args ({ 1, 48000 })
    ->Args ({ 0, 11025 })
    ->Args ({ 1, 11025 })
    ->Unit (benchmark::kMicrosecond);
