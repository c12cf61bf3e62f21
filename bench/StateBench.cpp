#include "PluginProcessor.h"
#include "state/ContentFolders.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
juce::AudioBuffer<float> testSample (double seconds, double rate)
{
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, length + 1);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, (float) (0.5 * std::sin (0.05 * i + channel) * std::exp (-i / rate)));
    buffer.setSample (0, length, 0.0f);
    buffer.setSample (1, length, 0.0f);
    return buffer;
}

void installTestSample (KettlewaxAudioProcessor& processor, const juce::AudioBuffer<float>& buffer, double rate = 48000.0)
{
    auto sample = std::make_shared<LoadedSample>();
    sample->buffer.makeCopyOf (buffer);
    sample->sourceSampleRate = rate;
    processor.installSample (std::move (sample), false);
}

// What a host's autosave costs once the sample is encoded: no FLAC, no cipher, no lock.
void stateSaveWithCachedSample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KettlewaxAudioProcessor processor;
    installTestSample (processor, testSample (10.0, 48000.0));

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    for (auto _ : state)
    {
        juce::MemoryBlock next;
        processor.getStateInformation (next);
        benchmark::DoNotOptimize (next.getData());
    }
    state.counters["bytes"] = (double) blob.getSize();
}
BENCHMARK (stateSaveWithCachedSample)->Unit (benchmark::kMillisecond);

// The first save after a new sample: 24-bit FLAC, Blowfish and base 64.
void stateSaveEncodingTheSample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KettlewaxAudioProcessor processor;
    const auto audio = testSample ((double) state.range (0), 48000.0);

    for (auto _ : state)
    {
        state.PauseTiming();
        installTestSample (processor, audio);
        state.ResumeTiming();

        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
}
BENCHMARK (stateSaveEncodingTheSample)->Arg (1)->Arg (10)->Unit (benchmark::kMillisecond);

// Building the preset list from 10 folders of 20 presets, as every step and program change does.
void presetListOfTwoHundred (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kettlewax-bench", "", false);
    const auto factory = root.getChildFile ("factory");
    for (int folder = 0; folder < 10; ++folder)
        for (int preset = 0; preset < 20; ++preset)
            factory.getChildFile ("Factory Presets/Group " + juce::String (folder))
                .getChildFile ("Preset " + juce::String (preset) + ".ktwx")
                .create();

    ::setenv ("KETTLEWAX_FACTORY_ROOT", factory.getFullPathName().toRawUTF8(), 1);
    ::setenv ("KETTLEWAX_USER_ROOT", root.getChildFile ("documents").getFullPathName().toRawUTF8(), 1);

    for (auto _ : state)
        benchmark::DoNotOptimize (listAllPresets().size());

    ::unsetenv ("KETTLEWAX_FACTORY_ROOT");
    ::unsetenv ("KETTLEWAX_USER_ROOT");
    root.deleteRecursively();
}
BENCHMARK (presetListOfTwoHundred)->Unit (benchmark::kMicrosecond);
} // namespace
