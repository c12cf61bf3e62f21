// The instrument as a host runs it: the built VST3 bundle loaded through JUCE's hosting, every
// parameter at its default but "Infinite Loop" on (so that the notes hold), sixteen held notes
// two semitones apart, 48 kHz, 512-frame blocks. It reports the real-time factor and the cost
// per frame.
//
// Two instances play, block by block in the same loop: one reading its sample in the Linear
// quality, one in High. The quality is no parameter but part of the saved sound, so each
// instance gets it the way a host's project would give it: through its state, which is read
// back after the warm-up to make sure it took. `high_over_linear` is how many times dearer High
// is.
//
// Built with FluidSynth's library (libfluidsynth-dev), it also plays the same sixteen notes on
// a General MIDI grand piano with FluidSynth's reverb and chorus on, in the same loop, so that
// a busy machine slows all three alike, and reports how many times cheaper this instrument is
// (`fluidsynth_over_instrument`, and `fluidsynth_over_instrument_high` for High). The piano's
// notes are struck again whenever FluidSynth has let one go, so that it always plays all of
// them.
//
//   build/bench/host/kettlewax_host_bench --benchmark_min_time=2 --benchmark_repetitions=6
//   KETTLEWAX_BUNDLE: another VST3 bundle of the instrument (default: the one this build makes)
//   KETTLEWAX_QUALITY=linear: the Linear instance alone (for a bundle from before the High read)
//   KETTLEWAX_STAGES=all: every stage's power switch and "All FX" set on as well, whatever the
//     defaults are
//   KETTLEWAX_SOUNDFONT: the sound font (default: Debian's FluidR3_GM.sf2, fluid-soundfont-gm)

#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>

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

/** The stages' power switches and the one over them all: the names a host shows, and the
    identifiers the saved sound keeps their values under. */
struct StageSwitch
{
    const char* name;
    const char* id;
};

constexpr StageSwitch stageSwitches[] = { { "FD Power", "fdPower" },     { "Delay Power", "dlPower" },
                                          { "Reverb Power", "rvPower" }, { "Wobble Power", "wbPower" },
                                          { "Sat Power", "stPower" },    { "Smash", "mbOn" },
                                          { "All FX", "allFx" } };

bool isStageSwitch (const juce::String& name)
{
    return std::any_of (std::begin (stageSwitches),
                        std::end (stageSwitches),
                        [&name] (const StageSwitch& s) { return name == s.name; });
}

/** Every parameter to its default, then the loop held, as a producer's fresh instance with the
    loop switched on; with everyStage, every stage switched on too. False names a switch the
    instance does not have. */
bool useDefaultsWithTheLoopHeld (juce::AudioPluginInstance& instance, bool everyStage, juce::String& error)
{
    int switchesFound = 0;
    for (auto* parameter : instance.getParameters())
    {
        const auto name = parameter->getName (64);
        const bool stage = everyStage && isStageSwitch (name);
        switchesFound += stage ? 1 : 0;
        parameter->setValueNotifyingHost (stage || name == "Infinite Loop" ? 1.0f : parameter->getDefaultValue());
    }

    if (everyStage && switchesFound != (int) std::size (stageSwitches))
    {
        error = "the instance lacks some of the stage switches (" + juce::String (switchesFound) + " of "
                + juce::String ((int) std::size (stageSwitches)) + " found)";
        return false;
    }
    return true;
}

/** The instance's state as JUCE's VST3 hosting keeps it (its own XML, VST3PluginState), with
    the instrument's saved sound inside: the plug-in's bytes, base64 in the "IComponent"
    element. Either is null when it cannot be read. */
struct HostedState
{
    std::unique_ptr<juce::XmlElement> host, sound;
};

HostedState readState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock bytes;
    instance.getStateInformation (bytes);

    HostedState state;
    state.host = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    if (auto* component = state.host != nullptr ? state.host->getChildByName ("IComponent") : nullptr)
    {
        juce::MemoryBlock soundBytes;
        if (soundBytes.fromBase64Encoding (component->getAllSubText()))
            state.sound = juce::AudioProcessor::getXmlFromBinary (soundBytes.getData(), (int) soundBytes.getSize());
    }
    return state;
}

/** Gives the instance its state back with the sound replaced. The plug-in wrapper's trailer
    (its bypass switch) is left out; the wrapper then leaves bypass as it is. */
void writeState (juce::AudioPluginInstance& instance, HostedState& state)
{
    juce::MemoryBlock soundBytes;
    juce::AudioProcessor::copyXmlToBinary (*state.sound, soundBytes);
    auto* component = state.host->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (soundBytes.toBase64Encoding());

    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*state.host, bytes);
    instance.setStateInformation (bytes.getData(), (int) bytes.getSize());
}

/** After the warm-up: every stage switch is on in the sound the instance saves. */
bool allStagesOn (const juce::XmlElement& sound)
{
    for (auto& stage : stageSwitches)
    {
        const auto* parameter = sound.getChildByAttribute ("id", stage.id);
        if (parameter == nullptr || parameter->getDoubleAttribute ("value") < 0.5)
            return false;
    }
    return true;
}

// How the instrument's saved sound names its read quality: the attribute, written only for High.
constexpr const char* qualityAttribute = "quality";
constexpr const char* highQuality = "high";

bool readsInHigh (const juce::XmlElement& sound) { return sound.getStringAttribute (qualityAttribute) == highQuality; }

/** Sets the read quality through the instance's state, as a host restoring a project would. */
bool chooseQuality (juce::AudioPluginInstance& instance, bool high, juce::String& error)
{
    auto state = readState (instance);
    if (state.sound == nullptr)
    {
        error = "the instance's state holds no sound that reads as XML";
        return false;
    }

    if (high)
        state.sound->setAttribute (qualityAttribute, highQuality);
    else
        state.sound->removeAttribute (qualityAttribute);
    writeState (instance, state);
    return true;
}

/** After the warm-up: the sound the instance saves has the quality chosen, and with everyStage
    every stage on. */
bool tookSettings (juce::AudioPluginInstance& instance, bool high, bool everyStage, juce::String& error)
{
    const auto state = readState (instance);
    if (state.sound != nullptr && everyStage && ! allStagesOn (*state.sound))
    {
        error = "a stage switch is not on in the state the instance saves";
        return false;
    }
    if (state.sound != nullptr && readsInHigh (*state.sound) == high)
        return true;

    error = high ? "the instance did not take quality=\"high\" from its state, so High cannot be timed"
                   " (a bundle from before the High read? KETTLEWAX_QUALITY=linear times Linear alone)"
                 : "the Linear instance's state reads as High";
    return false;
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

/** One hosted instance of the instrument, its sixteen notes held, and the time its blocks took. */
struct HostedInstrument
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> block;
    Clock::duration elapsed {};
    float peak = 0.0f;

    bool prepare (bool high, bool everyStage, juce::String& error)
    {
        instance = loadInstrument (error);
        if (instance == nullptr || ! chooseQuality (*instance, high, error)
            || ! useDefaultsWithTheLoopHeld (*instance, everyStage, error))
            return false;

        instance->setPlayConfigDetails (0, 2, rate, blockSize);
        instance->prepareToPlay (rate, blockSize);

        block.setSize (juce::jmax (2, instance->getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        for (int n = 0; n < numNotes; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, firstNote + 2 * n, (juce::uint8) 100), 0);

        for (int b = 0; b < warmUpBlocks; ++b)
        {
            block.clear();
            instance->processBlock (block, midi);
            midi.clear();
        }

        return tookSettings (*instance, high, everyStage, error);
    }

    void render (juce::MidiBuffer& noMidi)
    {
        const auto start = Clock::now();
        instance->processBlock (block, noMidi);
        elapsed += Clock::now() - start;
        benchmark::DoNotOptimize (block.getReadPointer (0));
        peak = juce::jmax (peak, block.getMagnitude (0, blockSize));
    }
};

// A benchmark that skips with an error still ends the program with success; a script that runs
// this one must see that nothing was timed.
bool anyFailed = false;

void fail (benchmark::State& state, const juce::String& error)
{
    anyFailed = true;
    state.SkipWithError (error.toRawUTF8());
}

void hostLevel (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto quality = fromEnvironment ("KETTLEWAX_QUALITY", "both");
    const auto stages = fromEnvironment ("KETTLEWAX_STAGES", "defaults");
    if ((quality != "both" && quality != "linear") || (stages != "defaults" && stages != "all"))
    {
        fail (state, "KETTLEWAX_QUALITY is both or linear, KETTLEWAX_STAGES defaults or all");
        return;
    }
    const bool withHigh = quality == "both", everyStage = stages == "all";

    juce::String error;
    HostedInstrument linear, high;
    if (! linear.prepare (false, everyStage, error) || (withHigh && ! high.prepare (true, everyStage, error)))
    {
        fail (state, error);
        return;
    }

#if KETTLEWAX_WITH_FLUIDSYNTH
    FluidPiano piano (fromEnvironment ("KETTLEWAX_SOUNDFONT", "/usr/share/sounds/sf2/FluidR3_GM.sf2"));
    juce::AudioBuffer<float> pianoBlock (2, blockSize);
    if (piano.isLoaded())
        for (int b = 0; b < warmUpBlocks; ++b)
            piano.render (pianoBlock.getWritePointer (0), pianoBlock.getWritePointer (1));
    double pianoVoices = 0.0;
    Clock::duration pianoTime {};
#endif

    juce::MidiBuffer noMidi;
    for (auto _ : state)
    {
        linear.render (noMidi);
        if (withHigh)
            high.render (noMidi);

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

    for (auto* hosted : { &linear, &high })
        if (hosted->instance != nullptr)
            hosted->instance->releaseResources();

    const double frames = (double) state.iterations() * blockSize;
    state.counters["instrument_realtime_x"] = frames / rate / secondsOf (linear.elapsed);
    state.counters["ns_instrument"] = 1.0e9 * secondsOf (linear.elapsed) / frames;
    state.counters["instrument_peak"] = linear.peak;
    if (withHigh)
    {
        state.counters["instrument_high_realtime_x"] = frames / rate / secondsOf (high.elapsed);
        state.counters["ns_instrument_high"] = 1.0e9 * secondsOf (high.elapsed) / frames;
        state.counters["instrument_high_peak"] = high.peak;
        state.counters["high_over_linear"] = secondsOf (high.elapsed) / secondsOf (linear.elapsed);
        state.counters["latency_high"] = high.instance->getLatencySamples(); // as the host sees it
    }

    juce::StringArray label;
    if (everyStage)
        label.add ("every stage on");

#if KETTLEWAX_WITH_FLUIDSYNTH
    if (piano.isLoaded())
    {
        state.counters["ns_fluidsynth"] = 1.0e9 * secondsOf (pianoTime) / frames;
        state.counters["fluidsynth_voices"] = pianoVoices / (double) state.iterations();
        state.counters["fluidsynth_over_instrument"] = secondsOf (pianoTime) / secondsOf (linear.elapsed);
        if (withHigh)
            state.counters["fluidsynth_over_instrument_high"] = secondsOf (pianoTime) / secondsOf (high.elapsed);
    }
    else
    {
        label.add ("no sound font: FluidSynth left out");
    }
#else
    label.add ("built without FluidSynth");
#endif
    if (! label.isEmpty())
        state.SetLabel (label.joinIntoString ("; ").toStdString());
}
} // namespace

BENCHMARK (hostLevel)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return anyFailed ? 1 : 0;
}
