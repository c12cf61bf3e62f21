#include "KettlewaxProcessorProbe.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <thread>

// How long the audio thread can be kept waiting for sampleLock while the message side works on
// a 30-second stereo sample: loading it from a file (decode, analysis, install), saving a state
// that has to encode it, and restoring a state that carries it (decode, analysis, install).
// An audio thread (at a real-time priority where allowed, as in a host) renders sixteen held
// voices almost back to back, so it asks for the lock as often as it can; the counters give its
// longest wait and the longest any other thread held the lock (in processor time).

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> longStereo()
{
    const int frames = (int) (30.0 * rate);
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (9);
    for (int channel = 0; channel < 2; ++channel)
    {
        float* data = audio.getWritePointer (channel);
        for (int i = 0; i < frames; ++i)
        {
            const double phase = juce::MathConstants<double>::twoPi * 110.0 * i / rate + 0.3 * channel;
            data[i] = (float) (0.3 * (std::sin (phase) + 0.4 * std::sin (2.0 * phase)) * std::exp (-0.05 * i / rate)
                               + 0.002 * (random.nextFloat() - 0.5f));
        }
    }
    return audio;
}

juce::File longStereoFile()
{
    const auto file =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kettlewax-bench-lock-30s-stereo.wav");
    if (file.existsAsFile())
        return file;

    const auto audio = longStereo();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

/** The audio thread: sixteen looping voices rendered almost back to back until told to stop. */
struct BusyAudioThread
{
    explicit BusyAudioThread (KettlewaxAudioProcessor& p) : processor (p)
    {
        for (auto id : { ParamIDs::infLoop, ParamIDs::sustain })
            if (auto* parameter = partsOf (processor).parameters.getParameter (id))
                parameter->setValueNotifyingHost (1.0f);

        juce::MidiBuffer notes;
        for (int v = 0; v < KettlewaxAudioProcessor::numVoices; ++v)
            notes.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * v, (juce::uint8) 100), v);
        juce::AudioBuffer<float> block (2, blockSize);
        processor.processBlock (block, notes);

        thread = std::thread (
            [this]
            {
                // Hosts run their audio thread at a real-time priority; where that
                // is allowed, so does this one.
                sched_param priority {};
                priority.sched_priority = 10;
                realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;

                juce::ScopedNoDenormals noDenormals;
                juce::AudioBuffer<float> out (2, blockSize);
                juce::MidiBuffer none;
                while (! stop.load())
                {
                    processor.processBlock (out, none);
                    ++blocks;
                    // A short rest leaves the rest of the machine a share of this core.
                    std::this_thread::sleep_for (std::chrono::microseconds (100));
                }
            });
    }

    ~BusyAudioThread()
    {
        stop = true;
        thread.join();
    }

    KettlewaxAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> realtime { false };
    std::thread thread;
};

void report (benchmark::State& state, KettlewaxAudioProcessor& processor, const BusyAudioThread& audio)
{
    const auto times = partsOf (processor).sampleStore.getSampleLockTimes();
    state.counters["audioWaitMaxUs"] = times.longestAudioWaitSeconds * 1.0e6;
    state.counters["otherHoldMaxUs"] = times.longestOtherHoldSeconds * 1.0e6;
    state.counters["audioWaits"] = times.audioWaits;
    state.counters["audioBlocks"] = audio.blocks.load();
    state.counters["realtime"] = audio.realtime.load() ? 1 : 0;
}

void lockWhileLoadingLongSample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto file = longStereoFile();
    KettlewaxAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    BusyAudioThread audio (processor);
    partsOf (processor).sampleStore.resetSampleLockTimes();

    for (auto _ : state)
        partsOf (processor).sampleStore.loadSampleFromFile (file);

    report (state, processor, audio);
}
BENCHMARK (lockWhileLoadingLongSample)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);

void lockWhileSavingLongSample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KettlewaxAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    const auto audioData = longStereo();
    BusyAudioThread audio (processor);
    partsOf (processor).sampleStore.resetSampleLockTimes();

    for (auto _ : state)
    {
        // A new sample each time, so every save encodes all 30 seconds.
        state.PauseTiming();
        auto sample = std::make_shared<LoadedSample>();
        sample->buffer.setSize (2, audioData.getNumSamples() + 1);
        sample->buffer.clear();
        for (int channel = 0; channel < 2; ++channel)
            sample->buffer.copyFrom (channel, 0, audioData, channel, 0, audioData.getNumSamples());
        sample->sourceSampleRate = rate;
        partsOf (processor).sampleStore.installSample (std::move (sample), true);
        state.ResumeTiming();

        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }

    report (state, processor, audio);
}
BENCHMARK (lockWhileSavingLongSample)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);

void lockWhileRestoringLongSample (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KettlewaxAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    partsOf (processor).sampleStore.loadSampleFromFile (longStereoFile());
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    BusyAudioThread audio (processor);
    partsOf (processor).sampleStore.resetSampleLockTimes();

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    report (state, processor, audio);
}
BENCHMARK (lockWhileRestoringLongSample)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);
} // namespace
