#include "BenchSignals.h"
#include "KettlewaxProcessorProbe.h"
#include "state/ContentFolders.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>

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

void installBuffer (KettlewaxAudioProcessor& processor, juce::AudioBuffer<float> buffer, double rate = 48000.0)
{
    auto sample = std::make_shared<LoadedSample>();
    sample->buffer = std::move (buffer);
    sample->sourceSampleRate = rate;
    partsOf (processor).sampleStore.installSample (std::move (sample), false);
}

void installTestSample (KettlewaxAudioProcessor& processor, double seconds)
{
    installBuffer (processor, testSample (seconds, 48000.0));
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

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("kettlewax-bench", "", false);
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

    const double cached = (double) partsOf (processor).hostState.cachedEncodingBytes();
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
    installBuffer (processor, benchsignals::noise (30 * 48000 + 1, 17));

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    for (auto _ : state)
    {
        juce::MemoryBlock next;
        processor.getStateInformation (next);
        benchmark::DoNotOptimize (next.getData());
    }

    const double cached = (double) partsOf (processor).hostState.cachedEncodingBytes();
    state.counters["stateBytes"] = (double) blob.getSize();
    state.counters["copiesOfState"] = (cached + (double) blob.getSize()) / (double) blob.getSize();
}
BENCHMARK (stateSaveWithCachedNoise30s)->Unit (benchmark::kMillisecond);

// The first save after a new sample: 24-bit FLAC, Blowfish and base 64.
void stateSaveEncodingTheSample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KettlewaxAudioProcessor processor;
    const auto audio = testSample ((double) state.range (0), 48000.0);

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf (audio);
        installBuffer (processor, std::move (copy));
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
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("kettlewax-bench", "", false);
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
