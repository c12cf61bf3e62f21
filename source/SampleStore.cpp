#include "SampleStore.h"
#include "state/SampleAnalysis.h"
#include "state/SampleDecoding.h"

#include <cmath>
#include <ctime>

SampleStore::SampleStore (MessageHandOff& handOffToUse) : handOff (handOffToUse) {}

//==============================================================================
// sampleLock, timed. The times recorded here are what the soak test and the lock benchmark check
// the promise of the class comment against.

namespace
{
// Long enough to outlast any other holder's pointer swap, short enough to give up on a
// holder that has been preempted.
constexpr double audioSpinSeconds = 50.0e-6;

void spinPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

void raiseTo (std::atomic<juce::int64>& longest, juce::int64 value) noexcept
{
    auto current = longest.load (std::memory_order_relaxed);
    while (value > current && ! longest.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

/** Processor time of the calling thread, so a holder that is preempted is not blamed for it. */
juce::int64 threadCpuNanos() noexcept
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    timespec t {};
    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t) == 0)
        return (juce::int64) t.tv_sec * 1000000000 + (juce::int64) t.tv_nsec;
#endif
    return (juce::int64) (juce::Time::getMillisecondCounterHiRes() * 1.0e6);
}
} // namespace

SampleStore::AudioThreadSampleLock::AudioThreadSampleLock (SampleStore& owner) noexcept : store (owner)
{
    auto& lock = store.sampleLock;
    if (lock.tryEnter())
        return;

    // Reading the clock is a vDSO call, not a system call.
    const auto start = juce::Time::getHighResolutionTicks();
    const auto spinEnd = start + juce::Time::secondsToHighResolutionTicks (audioSpinSeconds);

    bool entered = false;
    while (! (entered = lock.tryEnter()) && juce::Time::getHighResolutionTicks() < spinEnd)
        spinPause();

    if (! entered)
        lock.enter();

    store.audioLockWaits.fetch_add (1, std::memory_order_relaxed);
    raiseTo (store.longestAudioWaitTicks, juce::Time::getHighResolutionTicks() - start);
}

SampleStore::AudioThreadSampleLock::~AudioThreadSampleLock() noexcept { store.sampleLock.exit(); }

SampleStore::SampleLockHold::SampleLockHold (const SampleStore& owner) noexcept : store (owner)
{
    store.sampleLock.enter();
    startNanos = threadCpuNanos();
}

SampleStore::SampleLockHold::~SampleLockHold() noexcept
{
    const auto held = threadCpuNanos() - startNanos;
    store.sampleLock.exit();
    raiseTo (store.longestOtherHoldNanos, held);
}

SampleStore::SampleLockTimes SampleStore::getSampleLockTimes() const noexcept
{
    SampleLockTimes times;
    times.longestAudioWaitSeconds = juce::Time::highResolutionTicksToSeconds (longestAudioWaitTicks.load());
    times.longestOtherHoldSeconds = (double) longestOtherHoldNanos.load() * 1.0e-9;
    times.audioWaits = audioLockWaits.load();
    return times;
}

void SampleStore::resetSampleLockTimes() noexcept
{
    longestAudioWaitTicks.store (0);
    longestOtherHoldNanos.store (0);
    audioLockWaits.store (0);
}

//==============================================================================
LoadedSample::Ptr SampleStore::getLoadedSample() const
{
    const SampleLockHold hold (*this);
    return loadedSample;
}

juce::String SampleStore::getSampleName() const { return getLoadedSample()->name; }

juce::String SampleStore::getSamplePath() const
{
    const juce::ScopedLock sl (pathLock);
    return samplePath;
}

void SampleStore::setSamplePath (const juce::String& path)
{
    const juce::ScopedLock sl (pathLock);
    samplePath = path;
}

void SampleStore::installSample (std::shared_ptr<LoadedSample> sample, bool restartHeldNotes)
{
    jassert (sample != nullptr);
    auto& record = *sample;
    const bool wantsCopies = getReadQuality() == dsp::ReadQuality::high;
    if (wantsCopies && ! record.high.isBuilt())
    {
        if (record.high.hasPlainCopies())
            record.high.buildLooped (record.buffer, record.loop, record.loopStart, record.loopLength);
        else
            record.high.build (record.buffer, record.loop, record.loopStart, record.loopLength);
    }
    LoadedSample::Ptr replaced;
    swapIn (std::move (sample), restartHeldNotes, nullptr, replaced);

    // replaced now holds the previous record: unless a state save is still encoding it, it is
    // freed here.
    replaced.reset();

    // High chosen while this record was on its way in: it gets its copies now.
    if (! wantsCopies)
        makeHighCopiesIfWanted();
}

bool SampleStore::swapIn (std::shared_ptr<LoadedSample> record,
                          bool restartHeldNotes,
                          const LoadedSample* onlyReplacing,
                          LoadedSample::Ptr& replaced)
{
    auto& installing = *record;
    replaced = std::move (record); // when refused, the caller frees it after the lock

    const SampleLockHold hold (*this);
    if (onlyReplacing != nullptr && loadedSample.get() != onlyReplacing)
        return false;

    installing.generation = onlyReplacing != nullptr ? onlyReplacing->generation : sampleGeneration.load() + 1;
    loadedSample.swap (replaced);
    sampleGeneration.store (installing.generation);
    semitoneOffset.store (installing.semitoneOffset);

    if (restartHeldNotes && restartHeldVoices)
        restartHeldVoices();
    return true;
}

void SampleStore::setReadQuality (dsp::ReadQuality quality)
{
    readQuality.store ((int) quality);
    makeHighCopiesIfWanted();
    if (readQualityChosen)
        readQualityChosen (quality);
}

void SampleStore::makeHighCopiesIfWanted()
{
    // Another install may come between the copy and the swap: then that install's record is
    // the one to give copies to (or it brought its own).
    while (getReadQuality() == dsp::ReadQuality::high)
    {
        const auto current = getLoadedSample();
        if (current->high.isBuilt())
            return;

        auto upgraded = std::make_shared<LoadedSample> (*current);
        upgraded->high = {};
        if (! upgraded->high.build (upgraded->buffer, upgraded->loop, upgraded->loopStart, upgraded->loopLength))
            return;

        LoadedSample::Ptr replaced;
        if (swapIn (std::move (upgraded), false, current.get(), replaced))
            return;
    }
}

//==============================================================================
// Decoding, analysis and the start-offset scan touch only the load's own buffers; the finished
// record is then installed whole, so the audio thread sees the whole old sample or the whole new
// one. The record it replaces is freed on the loading thread, after the lock.

struct SampleStore::InstallOptions
{
    juce::String name;
    const juce::String* path = nullptr; // left as it is when null
    int semitoneOffset = 12;
    bool restartHeldVoices = true;
    bool markPresetModified = false;
};

void SampleStore::analyseForInstall (PreparedSample& sample)
{
    if (getReadQuality() != dsp::ReadQuality::high)
    {
        sampledecoding::analyse (sample, &handOff.detectedPitchHz);
        return;
    }

    // The plain band-limited copies need only the normalised samples: they are made while the
    // pitch and the loop are found.
    sampledecoding::normalise (sample);
    dsp::runSideBySide ([&sample] { sample.high.buildPlain (sample.buffer); },
                        [this, &sample] { sampledecoding::analyseNormalised (sample, &handOff.detectedPitchHz); });
}

void SampleStore::install (PreparedSample& prepared, const InstallOptions& options)
{
    auto sample = std::make_shared<LoadedSample>();
    sample->startOffset = findStartOffset (prepared.buffer, prepared.sampleRate);
    sample->buffer = std::move (prepared.buffer);
    sample->high = std::move (prepared.high);
    sample->high.rebind (sample->buffer);
    sample->loop = std::move (prepared.loop);
    sample->loopStart = prepared.loopStart;
    sample->loopLength = prepared.loopLength;
    sample->sourceSampleRate = prepared.sampleRate;
    sample->semitoneOffset = options.semitoneOffset;
    sample->name = options.name;

    installSample (std::move (sample), options.restartHeldVoices);

    if (options.path != nullptr)
        setSamplePath (*options.path);
    if (options.markPresetModified)
        handOff.presetModified.store (true);
}

void SampleStore::loadSampleFromFile (const juce::File& file)
{
    PreparedSample sample;
    if (sampledecoding::decodeFile (file, sample).failed())
        return;

    analyseForInstall (sample);

    const auto path = file.getFullPathName();
    install (sample, { file.getFileNameWithoutExtension(), &path, 12, true, true });
}

namespace
{
/** A decaying middle C with its second and third harmonics, so the instrument sounds before
    anything is loaded: the playable samples and a trailing 0, not yet normalised. */
PreparedSample builtInTone()
{
    constexpr int length = 72001;
    constexpr double rate = 48000.0;

    PreparedSample sample;
    sample.buffer.setSize (1, length);
    sample.sampleRate = rate;

    float* data = sample.buffer.getWritePointer (0);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        data[i] = (float) ((0.35 * std::sin (3287.683815751027 * t) + std::sin (1643.8419078755135 * t)
                            + 0.12 * std::sin (4931.525723626541 * t))
                           * 0.3 * std::exp (-3.0 * t));
    }

    return sample;
}

/** Whether decoded embedded data is the built-in tone, whatever gain the loudness
    normalisation gave it and however the 24-bit encoding rounded it. */
bool isBuiltInTone (const PreparedSample& decoded)
{
    const auto tone = builtInTone();
    const int length = tone.buffer.getNumSamples();
    if (decoded.sampleRate != tone.sampleRate || decoded.buffer.getNumChannels() != 1
        || decoded.buffer.getNumSamples() != length)
        return false;

    // The playable samples only: the embedded data ends where they do.
    const float* a = decoded.buffer.getReadPointer (0);
    const float* b = tone.buffer.getReadPointer (0);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < length - 1; ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }

    // 24-bit rounding leaves the correlation within about 1e-12 of 1; any other sound is far.
    return aa > 0.0 && ab > 0.0 && ab * ab >= (1.0 - 1.0e-8) * aa * bb;
}
} // namespace

bool SampleStore::loadSampleFromMemory (const juce::MemoryBlock& flacBytes,
                                        const juce::String& name,
                                        EmbeddedPitch pitch)
{
    PreparedSample sample;
    if (sampledecoding::decodeFlac (flacBytes, sample).failed())
        return false;

    const bool untransposed =
        pitch == EmbeddedPitch::builtInTone || (pitch == EmbeddedPitch::unstated && isBuiltInTone (sample));

    analyseForInstall (sample);
    install (sample, { name, nullptr, untransposed ? 0 : 12, true, false });
    return true;
}

void SampleStore::installBuiltInTone()
{
    auto sample = builtInTone();
    analyseForInstall (sample);
    install (sample, { "default", nullptr, 0, false, false });
}
