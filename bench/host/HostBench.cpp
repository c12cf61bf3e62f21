// The instrument as a host runs it: the built VST3 bundle loaded through JUCE's hosting, every
// parameter at its default but "Infinite Loop" on (so that the notes hold), sixteen held notes
// two semitones apart, 48 kHz, 512-frame blocks. It reports the real-time factor and the cost
// per frame.
//
// Built with FluidSynth's library (libfluidsynth-dev), it also plays the same sixteen notes on
// a General MIDI grand piano with FluidSynth's reverb and chorus on, block by block in the same
// loop, so that a busy machine slows both alike, and reports how many times cheaper this
// instrument is (`fluidsynth_over_instrument`). The piano's notes are struck again whenever
// FluidSynth has let one go, so that it always plays all of them.
//
//   build/bench/host/kettlewax_host_bench --benchmark_min_time=2 --benchmark_repetitions=6
//   KETTLEWAX_BUNDLE: another VST3 bundle of the instrument (default: the one this build makes)
//   KETTLEWAX_SOUNDFONT: the sound font (default: Debian's FluidR3_GM.sf2, fluid-soundfont-gm)

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#if KETTLEWAX_WITH_FLUIDSYNTH
    #include <fluidsynth.h>
#endif

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numNotes = 16;
constexpr int firstNote = 40;
constexpr int warmUpBlocks = 100; // past the attack and decay, and the stages' fades

juce::String fromEnvironment (const char* name, const char* fallback)
{
    const char* value = std::getenv (name);
    return value != nullptr && *value != 0 ? juce::String (value) : juce::String (fallback);
}

std::unique_ptr<juce::AudioPluginInstance> loadInstrument (juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    const auto bundle = fromEnvironment ("KETTLEWAX_BUNDLE", KETTLEWAX_VST3_BUNDLE);
    format.findAllTypesForFile (types, bundle);

    for (auto* type : types)
        if (type->name == "Kettlewax")
            return format.createInstanceFromDescription (*type, rate, blockSize, error);

    error = "no Kettlewax in " + bundle;
    return nullptr;
}

/** Every parameter to its default, then the loop held, as a producer's fresh instance with the
    loop switched on. */
void useDefaultsWithTheLoopHeld (juce::AudioPluginInstance& instance)
{
    for (auto* parameter : instance.getParameters())
    {
        const bool loop = parameter->getName (64) == "Infinite Loop";
        parameter->setValueNotifyingHost (loop ? 1.0f : parameter->getDefaultValue());
    }
}

using Clock = std::chrono::steady_clock;

double secondsOf (Clock::duration d) { return std::chrono::duration<double> (d).count(); }

#if KETTLEWAX_WITH_FLUIDSYNTH
/** A FluidSynth synthesiser playing the sixteen notes on program 0 of a sound font. */
class FluidPiano
{
public:
    explicit FluidPiano (const juce::String& soundFont)
    {
        for (int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
            fluid_set_log_function (level, nullptr, nullptr);

        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", rate);
        fluid_settings_setint (settings, "synth.reverb.active", 1);
        fluid_settings_setint (settings, "synth.chorus.active", 1);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        fluid_settings_setint (settings, "synth.polyphony", 256);
        synth = new_fluid_synth (settings);

        loaded = synth != nullptr && fluid_synth_sfload (synth, soundFont.toRawUTF8(), 1) != FLUID_FAILED;
        if (loaded)
        {
            fluid_synth_program_change (synth, 0, 0);
            strike();
            voicesPerNote = juce::jmax (1, fluid_synth_get_active_voice_count (synth) / numNotes);
        }
    }

    ~FluidPiano()
    {
        if (synth != nullptr)
            delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    bool isLoaded() const { return loaded; }

    void render (float* left, float* right)
    {
        if (fluid_synth_get_active_voice_count (synth) < numNotes * voicesPerNote)
            strike();

        fluid_synth_write_float (synth, blockSize, left, 0, 1, right, 0, 1);
    }

    int activeVoices() const { return fluid_synth_get_active_voice_count (synth); }

private:
    void strike()
    {
        for (int n = 0; n < numNotes; ++n)
        {
            fluid_synth_noteoff (synth, 0, firstNote + 2 * n);
            fluid_synth_noteon (synth, 0, firstNote + 2 * n, 100);
        }
    }

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    bool loaded = false;
    int voicesPerNote = 1;
};
#endif

void hostLevel (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String error;
    auto instance = loadInstrument (error);
    if (instance == nullptr)
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    useDefaultsWithTheLoopHeld (*instance);
    instance->setPlayConfigDetails (0, 2, rate, blockSize);
    instance->prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (juce::jmax (2, instance->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (int n = 0; n < numNotes; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + 2 * n, (juce::uint8) 100), 0);

    for (int b = 0; b < warmUpBlocks; ++b)
    {
        block.clear();
        instance->processBlock (block, midi);
        midi.clear();
    }

#if KETTLEWAX_WITH_FLUIDSYNTH
    FluidPiano piano (fromEnvironment ("KETTLEWAX_SOUNDFONT", "/usr/share/sounds/sf2/FluidR3_GM.sf2"));
    juce::AudioBuffer<float> pianoBlock (2, blockSize);
    if (piano.isLoaded())
        for (int b = 0; b < warmUpBlocks; ++b)
            piano.render (pianoBlock.getWritePointer (0), pianoBlock.getWritePointer (1));
    double pianoVoices = 0.0;
#endif

    Clock::duration instrumentTime {}, pianoTime {};
    float peak = 0.0f;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        instance->processBlock (block, midi);
        const auto middle = Clock::now();
        instrumentTime += middle - start;
        benchmark::DoNotOptimize (block.getReadPointer (0));
        peak = juce::jmax (peak, block.getMagnitude (0, blockSize));

#if KETTLEWAX_WITH_FLUIDSYNTH
        if (piano.isLoaded())
        {
            const auto pianoStart = Clock::now();
            piano.render (pianoBlock.getWritePointer (0), pianoBlock.getWritePointer (1));
            pianoTime += Clock::now() - pianoStart;
            benchmark::DoNotOptimize (pianoBlock.getReadPointer (0));
            pianoVoices += piano.activeVoices();
        }
#endif
    }

    instance->releaseResources();

    const double frames = (double) state.iterations() * blockSize;
    state.counters["instrument_realtime_x"] = frames / rate / secondsOf (instrumentTime);
    state.counters["ns_instrument"] = 1.0e9 * secondsOf (instrumentTime) / frames;
    state.counters["instrument_peak"] = peak;

#if KETTLEWAX_WITH_FLUIDSYNTH
    if (piano.isLoaded())
    {
        state.counters["ns_fluidsynth"] = 1.0e9 * secondsOf (pianoTime) / frames;
        state.counters["fluidsynth_voices"] = pianoVoices / (double) state.iterations();
        state.counters["fluidsynth_over_instrument"] = secondsOf (pianoTime) / secondsOf (instrumentTime);
    }
    else
    {
        state.SetLabel ("no sound font: FluidSynth left out");
    }
#else
    state.SetLabel ("built without FluidSynth");
#endif
}
} // namespace

BENCHMARK (hostLevel)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
