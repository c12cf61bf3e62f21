#include "PluginProcessor.h"
#include "SampleAnalysis.h"
#include "SampleDecoding.h"

#include <cmath>

// Loads run on whichever thread calls them (the message thread, or the host's thread restoring a
// state). Decoding, analysis and the start-offset scan touch only the load's own buffers; the
// finished record is then installed with one pointer swap under sampleLock, so the audio thread
// sees the whole old sample or the whole new one and never waits for more than the swap. The
// record it replaces is freed here, on the loading thread, after the lock.

namespace
{
struct InstallOptions
{
    juce::String name;
    const juce::String* path = nullptr; // left as it is when null
    int semitoneOffset = 12;
    bool restartHeldVoices = true;
    bool markPresetModified = false;
};

void install (KettlewaxAudioProcessor& processor, PreparedSample& prepared, const InstallOptions& options)
{
    auto sample = std::make_shared<LoadedSample>();
    sample->startOffset = findStartOffset (prepared.buffer, prepared.sampleRate);
    sample->buffer = std::move (prepared.buffer);
    sample->loop = std::move (prepared.loop);
    sample->loopStart = prepared.loopStart;
    sample->loopLength = prepared.loopLength;
    sample->sourceSampleRate = prepared.sampleRate;
    sample->semitoneOffset = options.semitoneOffset;
    sample->name = options.name;

    processor.installSample (std::move (sample), options.restartHeldVoices);

    if (options.path != nullptr)
        processor.setSamplePath (*options.path);
    if (options.markPresetModified)
        processor.presetModified.store (true);
}
} // namespace

void KettlewaxAudioProcessor::installSample (std::shared_ptr<LoadedSample> sample, bool restartHeldNotes)
{
    jassert (sample != nullptr);
    auto& record = *sample;
    LoadedSample::Ptr replaced (std::move (sample));

    {
        const SampleLockHold hold (*this);

        record.generation = sampleGeneration.load() + 1;
        loadedSample.swap (replaced);
        sampleGeneration.store (record.generation);
        semitoneOffset.store (record.semitoneOffset);

        if (restartHeldNotes)
            restartHeldVoices();
    }

    // replaced now holds the previous record: unless a state save is still encoding it, it is
    // freed here.
}

void KettlewaxAudioProcessor::loadSampleFromFile (const juce::File& file)
{
    PreparedSample sample;
    if (sampledecoding::decodeFile (file, sample).failed())
        return;

    sampledecoding::analyse (sample, &detectedPitchHz);

    const auto path = file.getFullPathName();
    install (*this, sample, { file.getFileNameWithoutExtension(), &path, 12, true, true });
}

bool KettlewaxAudioProcessor::loadSampleFromMemory (const juce::MemoryBlock& flacBytes, const juce::String& name)
{
    PreparedSample sample;
    if (sampledecoding::decodeFlac (flacBytes, sample).failed())
        return false;

    sampledecoding::analyse (sample, &detectedPitchHz);
    install (*this, sample, { name, nullptr, 12, true, false });
    return true;
}

void KettlewaxAudioProcessor::installBuiltInTone()
{
    // A decaying middle C with its second and third harmonics, so the instrument sounds before
    // anything is loaded.
    constexpr int length = 72001;
    constexpr double rate = 48000.0;

    PreparedSample sample;
    sample.buffer.setSize (1, length);
    sample.sampleRate = rate;

    float* data = sample.buffer.getWritePointer (0);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        data[i] = (float) ((0.35 * std::sin (3287.683815751027 * t)
                            + std::sin (1643.8419078755135 * t)
                            + 0.12 * std::sin (4931.525723626541 * t))
                           * 0.3 * std::exp (-3.0 * t));
    }

    sampledecoding::analyse (sample, &detectedPitchHz);
    install (*this, sample, { "default", nullptr, 0, false, false });
}
