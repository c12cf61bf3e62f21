#include "KettlewaxProcessorProbe.h"
#include "state/SampleAnalysis.h"
#include "state/SampleDecoding.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

// What a user waits for when a sample arrives: decode, channel repair, the four analysis steps
// and the install, on 30-second files; in the High quality also the band-limited copies, and
// the switch to High (the copies made for a sample already in).

namespace
{
/** A held A2 with harmonics, a slow decay and a little noise: the loop search, the period
    refinement and the pitch tracking all have work to do. */
juce::AudioBuffer<float> heldNote (int channels, double rate, double seconds)
{
    const int frames = (int) (rate * seconds);
    juce::AudioBuffer<float> audio (channels, frames);
    // The fixed seed gives every run the same noise, so figures from different runs can be
    // compared.
    juce::Random random (42);
    for (int channel = 0; channel < channels; ++channel)
    {
        float* data = audio.getWritePointer (channel);
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            const double phase = juce::MathConstants<double>::twoPi * 110.0 * t + 0.2 * channel;
            const double tone = std::sin (phase) + 0.5 * std::sin (2.0 * phase) + 0.25 * std::sin (3.0 * phase);
            // The three partials sum to at most 1.75, so the peak stays under 0.3 * 1.75 = 0.525
            // plus 0.001 of noise, clear of clipping in the integer formats. After 30 s the decay
            // leaves exp (-1.5), about 0.22 of the level.
            data[i] = (float) (0.3 * tone * std::exp (-0.05 * t) + 0.002 * (random.nextFloat() - 0.5f));
        }
    }
    return audio;
}

juce::File writeBenchFile (const char* name, juce::AudioFormat& format, int channels, double rate, int bits)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    // A file left by an earlier run is used as it is, so a change to the signal takes effect only
    // under a new name or once the old file is deleted.
    if (file.existsAsFile())
        return file;

    const auto audio = heldNote (channels, rate, 30.0);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) channels, bits, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

void loadAndAnalyse (benchmark::State& state,
                     const juce::File& file,
                     dsp::ReadQuality quality = dsp::ReadQuality::linear)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KettlewaxAudioProcessor processor;
    partsOf (processor).sampleStore.setReadQuality (quality);
    const int before = partsOf (processor).sampleStore.sampleGeneration.load();

    for (auto _ : state)
        partsOf (processor).sampleStore.loadSampleFromFile (file);

    if (partsOf (processor).sampleStore.sampleGeneration.load() == before)
        state.SkipWithError ("the file was not loaded");
    const auto sample = partsOf (processor).sampleStore.getLoadedSample();
    state.counters["loopLength"] = sample->loopLength;

    // What the sample holds in memory: the float samples, the linear read's loop and, in High,
    // the band-limited copies, against the float samples alone.
    const auto bytesOf = [] (const juce::AudioBuffer<float>& b)
    { return (double) b.getNumChannels() * b.getNumSamples() * sizeof (float); };
    const double floatSample = bytesOf (sample->buffer);
    state.counters["sample_MB"] = floatSample / 1.0e6;
    state.counters["memory_over_float_sample"] =
        (floatSample + bytesOf (sample->loop) + (double) sample->high.extraBytes()) / floatSample;
}

void stereoWav48k (benchmark::State& state)
{
    juce::WavAudioFormat wav;
    loadAndAnalyse (state, writeBenchFile ("kettlewax-bench-30s-stereo-48k.wav", wav, 2, 48000.0, 24));
}

void stereoWav48kHigh (benchmark::State& state)
{
    juce::WavAudioFormat wav;
    loadAndAnalyse (state,
                    writeBenchFile ("kettlewax-bench-30s-stereo-48k.wav", wav, 2, 48000.0, 24),
                    dsp::ReadQuality::high);
}

void switchToHigh (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::WavAudioFormat wav;
    KettlewaxAudioProcessor processor;
    const auto file = writeBenchFile ("kettlewax-bench-30s-stereo-48k.wav", wav, 2, 48000.0, 24);
    partsOf (processor).sampleStore.loadSampleFromFile (file);

    for (auto _ : state)
    {
        partsOf (processor).sampleStore.setReadQuality (dsp::ReadQuality::high);

        // A fresh sample without copies for the next switch.
        state.PauseTiming();
        partsOf (processor).sampleStore.setReadQuality (dsp::ReadQuality::linear);
        partsOf (processor).sampleStore.loadSampleFromFile (file);
        state.ResumeTiming();
    }
}

void monoFlac44k (benchmark::State& state)
{
    juce::FlacAudioFormat flac;
    loadAndAnalyse (state, writeBenchFile ("kettlewax-bench-30s-mono-44k.flac", flac, 1, 44100.0, 16));
}

/** The analysis alone, without decoding, on the same stereo material. */
void analysisOnly (benchmark::State& state)
{
    const auto audio = heldNote (2, 48000.0, 30.0);
    PreparedSample sample;

    for (auto _ : state)
    {
        // The buffer is refilled on every pass so that each analysis starts from the same audio;
        // the clock is stopped meanwhile, so the copy does not count.
        state.PauseTiming();
        sample.buffer.makeCopyOf (audio);
        sample.sampleRate = 48000.0;
        state.ResumeTiming();

        sampledecoding::analyse (sample);
        benchmark::DoNotOptimize (findStartOffset (sample.buffer, sample.sampleRate));
    }
}

void pitchOnly (benchmark::State& state)
{
    const auto audio = heldNote (2, 48000.0, 30.0);
    for (auto _ : state)
        benchmark::DoNotOptimize (detectPitch (audio, 48000.0));
}
} // namespace

BENCHMARK (stereoWav48k)->Name ("loadAndAnalyse/wav_stereo_48k_30s")->Unit (benchmark::kMillisecond);
BENCHMARK (stereoWav48kHigh)->Name ("loadAndAnalyse/wav_stereo_48k_30s_high")->Unit (benchmark::kMillisecond);
BENCHMARK (switchToHigh)->Name ("switchToHigh/wav_stereo_48k_30s")->Unit (benchmark::kMillisecond);
BENCHMARK (monoFlac44k)->Name ("loadAndAnalyse/flac_mono_44k_30s")->Unit (benchmark::kMillisecond);
BENCHMARK (analysisOnly)->Name ("analysis/stereo_48k_30s")->Unit (benchmark::kMillisecond);
BENCHMARK (pitchOnly)->Name ("analysis/detectPitch")->Unit (benchmark::kMillisecond);
