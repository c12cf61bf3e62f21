#include "OfflineRender.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// `kettlewax render`'s engine: 16-note chords through the instrument, start to end of the tail,
// as a real-time factor (seconds of audio per second). The sink discards the audio, so the
// figure is the instrument's and the renderer's, not the disk's.

namespace
{
/** Four 16-note chords, each held 1.5 s, one every 2 s: 8 s of notes plus the tail. */
render::Score sixteenNoteChords()
{
    juce::String notes;
    for (int chord = 0; chord < 4; ++chord)
        for (int v = 0; v < 16; ++v)
            notes << (notes.isEmpty() ? "" : ",") << (36 + chord * 2 + v * 3) << ":" << chord * 2 << ":1.5";

    render::Score score;
    render::parseNoteList (notes, 100, 120.0, score);
    return score;
}

/** The factory library the build made (build/factory), beside the benchmark's folder. */
juce::File builtFactoryRoot()
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return exe.getParentDirectory().getParentDirectory().getChildFile ("factory");
}

void renderChords (benchmark::State& state, bool withFactoryLibrary)
{
    // The instrument opens on its start-up preset when the library is there, else on its
    // built-in tone with every parameter at its default.
    const auto root =
        withFactoryLibrary
            ? builtFactoryRoot()
            : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kettlewax-bench-no-library");
    if (withFactoryLibrary && ! root.getChildFile ("Factory Presets").isDirectory())
    {
        state.SkipWithError ("the factory library has not been built");
        return;
    }
    ::setenv ("KETTLEWAX_FACTORY_ROOT", root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("KETTLEWAX_USER_ROOT",
              juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("kettlewax-bench-user")
                  .getFullPathName()
                  .toRawUTF8(),
              1);

    const auto score = sixteenNoteChords();
    render::RenderSettings settings;
    settings.blockSize = (int) state.range (0);
    double audioSeconds = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        KettlewaxAudioProcessor processor; // construction loads the preset; not the render's cost
        state.ResumeTiming();

        render::RenderStatistics statistics;
        render::renderScore (
            processor,
            score,
            settings,
            [] (const juce::AudioBuffer<float>& audio, int)
            {
                benchmark::DoNotOptimize (audio.getReadPointer (0));
                return true;
            },
            {},
            statistics);
        audioSeconds += (double) statistics.frames / settings.sampleRate;
    }

    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void renderChordsDefaultParameters (benchmark::State& state) { renderChords (state, false); }
void renderChordsStartupPreset (benchmark::State& state) { renderChords (state, true); }
} // namespace

BENCHMARK (renderChordsDefaultParameters)->Arg (512)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (renderChordsStartupPreset)->Arg (512)->Unit (benchmark::kMillisecond)->UseRealTime();
