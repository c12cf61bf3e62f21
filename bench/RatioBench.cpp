#include "KettlewaxProcessorProbe.h"

#include "BareRead.h"
#include "BenchSignals.h"
#include "HeldVoices.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

// Everything the instrument's speed is judged by, measured in one run and interleaved block by
// block, so that a machine busy with other work slows every part alike and the ratios stay fair:
//   - the whole instrument (sixteen held voices, every stage on, 48 kHz, 512-frame blocks) as a
//     real-time factor and in ns per frame;
//   - each stage of the chain on its own, in ns per stereo frame, and their sum;
//   - the chain run as a whole (every stage on, default settings, the stages' input), so that
//     work shared between stages shows; the instrument's own sixteen voices (its sample and
//     notes, rendered alone in a twin of it); and what the instrument costs besides those two
//     (ns_rest: MIDI, the polyphony gain, the limiter, the meters, the buffer copies; the
//     screening for non-finite samples counts with the chain);
//   - the voices (renderVoices, sixteen voices at rest) per voice-sample against the bare
//     stereo interpolated read of sixteen heads;
//   - the whole instrument and the voices again in the High quality, and High against Linear;
//   - the bare High read of the same sixteen heads (its reads and the bus, nothing else), the
//     floor any tuning of the High voices works against.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numVoices = KettlewaxAudioProcessor::numVoices;
static_assert (BareRead::numHeads == numVoices);

using Clock = std::chrono::steady_clock;

void setParameter (KettlewaxAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = partsOf (processor).parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

using benchsignals::fullScaleNoise;

/** The processor of the host-level benchmark: sixteen held notes, every stage on. */
void prepareInstrument (KettlewaxAudioProcessor& processor)
{
    for (auto* id : ParamIDs::stagePowers)
        setParameter (processor, id, 1.0f);
    for (auto* id : { ParamIDs::allFx, ParamIDs::infLoop })
        setParameter (processor, id, 1.0f);
    setParameter (processor, ParamIDs::mono, 0.0f);
    setParameter (processor, ParamIDs::sustain, 80.0f);

    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int v = 0; v < numVoices; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + v * 2, (juce::uint8) 100), 0);
    processor.processBlock (block, midi);
}

/** The voice benchmark's set-up: a 10 s noise sample with a 4 s loop, sixteen held notes. */
void prepareVoices (KettlewaxAudioProcessor& processor)
{
    benchsignals::preparePolyphonicLooping (processor, rate, blockSize);
    benchsignals::setRaw (processor, ParamIDs::sustain, 80.0f);

    benchsignals::installNoiseSample (processor, 10 * 48000, 48000, 4 * 48000);

    const juce::ScopedLock sl (partsOf (processor).sampleStore.sampleLock);
    benchsignals::holdNotes (processor, numVoices);
}

void ratios (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ScopedNoDenormals noDenormals;

    KettlewaxAudioProcessor instrument, voiceProcessor;
    prepareInstrument (instrument);
    prepareVoices (voiceProcessor);

    // The same two in the High quality (the band-limited read).
    KettlewaxAudioProcessor instrumentHigh, voiceProcessorHigh;
    prepareInstrument (instrumentHigh);
    prepareVoices (voiceProcessorHigh);
    for (auto* high : { &instrumentHigh, &voiceProcessorHigh })
        partsOf (*high).sampleStore.setReadQuality (dsp::ReadQuality::high);
    double instrumentHighSeconds = 0.0, voiceHighSeconds = 0.0;

    // The instrument's own voices (its sample and notes), rendered alone in a twin of it.
    KettlewaxAudioProcessor instrumentTwin;
    prepareInstrument (instrumentTwin);
    double twinVoiceSeconds = 0.0;
    BareRead bare (fullScaleNoise (2, 4 * 48000 + 1), rate);
    BareHighRead bareHigh (fullScaleNoise (2, 10 * 48000), rate);
    double bareHighSeconds = 0.0;

    // The stages with the settings and inputs of the stage benchmarks.
    DoublerFlanger doubler;
    StereoDelay delay;
    ReverbStage reverb;
    Wobble wobble;
    Saturator saturator;
    Smash smash;
    CutoffFilter cutoff;
    Preamp preamp;
    doubler.prepare (rate, blockSize);
    delay.prepare (rate, blockSize);
    reverb.prepare (rate, blockSize);
    wobble.prepare (rate, blockSize);
    saturator.prepare (rate, blockSize);
    smash.prepare (rate, blockSize);
    cutoff.prepare (rate, blockSize);
    preamp.prepare (rate, blockSize);

    struct Stage
    {
        const char* name;
        std::function<void (juce::AudioBuffer<float>&)> process;
        double seconds = 0.0;
    };

    std::array<Stage, 8> stages { {
        { "doubler",
          [&] (auto& w) {
              doubler.process (w, blockSize, { 35.0f, 50.0f, 0.4f, 40.0f, 50.0f, true });
          } },
        { "delay",
          [&] (auto& w) {
              delay.process (w, blockSize, { 350.0f, 40.0f, 25.0f });
          } },
        { "reverb",
          [&] (auto& w) {
              reverb.process (w, blockSize, { 60.0f, 50.0f, 20.0f });
          } },
        { "wobble",
          [&] (auto& w) {
              wobble.process (w, blockSize, { 2.0f, 50.0f, 0.0f });
          } },
        { "saturator",
          [&] (auto& w) {
              saturator.process (w, blockSize, { 12.0f, 30.0f, 80.0f });
          } },
        { "smash", [&] (auto& w) { smash.process (w, blockSize, {}); } },
        { "cutoff", [&] (auto& w) { cutoff.process (w, blockSize, { 60.0f }); } },
        { "preamp", [&] (auto& w) { preamp.process (w, blockSize, { 50.0f }); } },
    } };

    // The chain as a whole, as the instrument runs it: default settings, every stage on.
    const EffectChain::Settings chainSettings;
    auto chain = std::make_unique<EffectChain>();
    chain->prepare (rate, blockSize, chainSettings);
    double chainWholeSeconds = 0.0;

    const auto source = benchsignals::noise (blockSize, 42);
    juce::AudioBuffer<float> work (2, blockSize), host (2, blockSize);
    juce::MidiBuffer midi;
    double instrumentSeconds = 0.0, voiceSeconds = 0.0, bareSeconds = 0.0;

    auto timed = [] (double& total, auto&& what)
    {
        const auto start = Clock::now();
        what();
        total += std::chrono::duration<double> (Clock::now() - start).count();
    };

    for (auto _ : state)
    {
        timed (instrumentSeconds, [&] { instrument.processBlock (host, midi); });
        benchmark::DoNotOptimize (host.getReadPointer (0));

        timed (instrumentHighSeconds, [&] { instrumentHigh.processBlock (host, midi); });
        benchmark::DoNotOptimize (host.getReadPointer (0));

        for (auto& stage : stages)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, 0, blockSize);
            timed (stage.seconds, [&] { stage.process (work); });
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }

        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, 0, blockSize);
        timed (chainWholeSeconds, [&] { chain->process (work, blockSize, chainSettings); });
        benchmark::DoNotOptimize (work.getReadPointer (0));

        work.clear();
        timed (voiceSeconds,
               [&]
               {
                   const juce::ScopedLock sl (partsOf (voiceProcessor).sampleStore.sampleLock);
                   partsOf (voiceProcessor).voiceEngine.renderVoices (work, 0, blockSize);
               });
        benchmark::DoNotOptimize (work.getReadPointer (0));

        work.clear();
        timed (voiceHighSeconds,
               [&]
               {
                   const juce::ScopedLock sl (partsOf (voiceProcessorHigh).sampleStore.sampleLock);
                   partsOf (voiceProcessorHigh).voiceEngine.renderVoices (work, 0, blockSize);
               });
        benchmark::DoNotOptimize (work.getReadPointer (0));

        work.clear();
        timed (twinVoiceSeconds,
               [&]
               {
                   const juce::ScopedLock sl (partsOf (instrumentTwin).sampleStore.sampleLock);
                   partsOf (instrumentTwin).voiceEngine.renderVoices (work, 0, blockSize);
               });
        benchmark::DoNotOptimize (work.getReadPointer (0));

        work.clear();
        timed (bareSeconds, [&] { bare.run (work, blockSize); });
        benchmark::DoNotOptimize (work.getReadPointer (0));

        work.clear();
        timed (bareHighSeconds, [&] { bareHigh.run (work, blockSize); });
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    const double blocks = (double) state.iterations();
    const double frames = blocks * blockSize;
    auto nsPerFrame = [frames] (double seconds) { return seconds * 1.0e9 / frames; };

    double chainSeconds = 0.0;
    for (auto& stage : stages)
    {
        state.counters[std::string ("ns_") + stage.name] = nsPerFrame (stage.seconds);
        chainSeconds += stage.seconds;
    }

    state.counters["ns_chain"] = nsPerFrame (chainSeconds);
    state.counters["ns_instrument"] = nsPerFrame (instrumentSeconds);
    state.counters["instrument_realtime_x"] = frames / rate / instrumentSeconds;
    state.counters["voice_ns"] = nsPerFrame (voiceSeconds) / numVoices;
    state.counters["bare_ns"] = nsPerFrame (bareSeconds) / numVoices;
    state.counters["voice_over_bare"] = voiceSeconds / bareSeconds;
    state.counters["voice_high_ns"] = nsPerFrame (voiceHighSeconds) / numVoices;
    state.counters["high_over_linear"] = voiceHighSeconds / voiceSeconds;
    state.counters["bare_high_ns"] = nsPerFrame (bareHighSeconds) / numVoices;
    state.counters["bare_high_over_linear"] = bareHighSeconds / voiceSeconds;
    state.counters["ns_instrument_high"] = nsPerFrame (instrumentHighSeconds);
    state.counters["instrument_high_realtime_x"] = frames / rate / instrumentHighSeconds;
    state.counters["ns_chain_whole"] = nsPerFrame (chainWholeSeconds);
    state.counters["ns_instrument_voices"] = nsPerFrame (twinVoiceSeconds);
    state.counters["ns_rest"] = nsPerFrame (instrumentSeconds - chainWholeSeconds - twinVoiceSeconds);
}
} // namespace

BENCHMARK (ratios)->Unit (benchmark::kMicrosecond);
