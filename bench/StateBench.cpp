#include "BenchSignals.h"
#include "PluginProcessor.h"
#include "state/ContentFolders.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>

namespace
{
void installTestSample (KettlewaxAudioProcessor& processor, double seconds)
{
    const double rate = 48000.0;
    const int length = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, length + 1);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, (float) (0.5 * std::sin (0.05 * i + channel) * std::exp (-i / rate)));
    buffer.setSample (0, length, 0.0f);
    buffer.setSample (1, length, 0.0f);

    const juce::ScopedLock sl (processor.sampleLock);
    processor.sampleBuffer = std::move (buffer);
    processor.sourceSampleRate = rate;
    ++processor.sampleGeneration;
}

/** Points both content roots at an empty temporary folder, so a new instance opens on the
    built-in tone (its default state) whatever is installed on the machine. */
struct EmptyContentFolders
{
    EmptyContentFolders()
    {
        ::setenv ("KETTLEWAX_FACTORY_ROOT", root.getChildFile ("factory").getFullPathName().toRawUTF8(), 1);
        ::setenv ("KETTLEWAX_USER_ROOT", root.getChildFile ("documents").getFullPathName().toRawUTF8(), 1);
    }

    ~EmptyContentFolders()
    {
        ::unsetenv ("KETTLEWAX_FACTORY_ROOT");
        ::unsetenv ("KETTLEWAX_USER_ROOT");
        root.deleteRecursively();
    }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kettlewax-bench", "", false);
};

/** Bytes the heap holds now, small blocks and large mapped ones alike. */
double heapInUse()
{
    const auto info = ::mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

// What a host's autosave costs once the sample is encoded: no FLAC, no cipher, no lock, and
// the sample's text copied into the blob whole. Argument: seconds of stereo 48 kHz sample, 0
// for the default state (the built-in tone). Memory: the cached text the instrument keeps
// plus the blob one save makes, in copies of the state's size.
void stateSaveWithCachedSample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const EmptyContentFolders folders;
    KettlewaxAudioProcessor processor;
    if (state.range (0) > 0)
        installTestSample (processor, (double) state.range (0));

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    for (auto _ : state)
    {
        juce::MemoryBlock next;
        processor.getStateInformation (next);
        benchmark::DoNotOptimize (next.getData());
    }

    const double before = heapInUse();
    juce::MemoryBlock held;
    processor.getStateInformation (held);
    const double madeBySave = heapInUse() - before;

    const double cached = (double) (processor.encodedSampleCache.getNumBytesAsUTF8() + processor.flacCache.getSize());
    state.counters["stateBytes"] = (double) blob.getSize();
    state.counters["cacheBytes"] = cached;
    state.counters["saveHeapBytes"] = madeBySave;
    state.counters["copiesOfState"] = (cached + madeBySave) / (double) blob.getSize();
}
BENCHMARK (stateSaveWithCachedSample)->Arg (0)->Arg (10)->Arg (30)->Unit (benchmark::kMicrosecond);

// The largest state there is: 30 s of stereo noise, which FLAC cannot shrink.
void stateSaveWithCachedNoise30s (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const EmptyContentFolders folders;
    KettlewaxAudioProcessor processor;
    {
        auto noise = benchsignals::noise (30 * 48000 + 1, 17);
        const juce::ScopedLock sl (processor.sampleLock);
        processor.sampleBuffer = std::move (noise);
        processor.sourceSampleRate = 48000.0;
        ++processor.sampleGeneration;
    }

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    for (auto _ : state)
    {
        juce::MemoryBlock next;
        processor.getStateInformation (next);
        benchmark::DoNotOptimize (next.getData());
    }

    const double cached = (double) (processor.encodedSampleCache.getNumBytesAsUTF8() + processor.flacCache.getSize());
    state.counters["stateBytes"] = (double) blob.getSize();
    state.counters["copiesOfState"] = (cached + (double) blob.getSize()) / (double) blob.getSize();
}
BENCHMARK (stateSaveWithCachedNoise30s)->Unit (benchmark::kMillisecond);

// The first save after a new sample: copy, 24-bit FLAC, Blowfish and base 64.
void stateSaveEncodingTheSample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KettlewaxAudioProcessor processor;
    installTestSample (processor, (double) state.range (0));

    for (auto _ : state)
    {
        {
            const juce::ScopedLock sl (processor.sampleLock);
            ++processor.sampleGeneration;
        }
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
