#include "PluginProcessor.h"

#include <ctime>

// sampleLock, timed. The audio thread holds it for every render and MIDI event; everybody else
// holds it only to swap or copy the pointer to the loaded sample (and to restart held notes on
// an install), so the audio thread never waits for more than that. The times recorded here are
// what the soak test and the lock benchmark check that promise against.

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

KettlewaxAudioProcessor::AudioThreadSampleLock::AudioThreadSampleLock (KettlewaxAudioProcessor& owner) noexcept
    : processor (owner)
{
    auto& lock = processor.sampleLock;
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

    processor.audioLockWaits.fetch_add (1, std::memory_order_relaxed);
    raiseTo (processor.longestAudioWaitTicks, juce::Time::getHighResolutionTicks() - start);
}

KettlewaxAudioProcessor::AudioThreadSampleLock::~AudioThreadSampleLock() noexcept
{
    processor.sampleLock.exit();
}

KettlewaxAudioProcessor::SampleLockHold::SampleLockHold (const KettlewaxAudioProcessor& owner) noexcept
    : processor (owner)
{
    processor.sampleLock.enter();
    startNanos = threadCpuNanos();
}

KettlewaxAudioProcessor::SampleLockHold::~SampleLockHold() noexcept
{
    const auto held = threadCpuNanos() - startNanos;
    processor.sampleLock.exit();
    raiseTo (processor.longestOtherHoldNanos, held);
}

LoadedSample::Ptr KettlewaxAudioProcessor::getLoadedSample() const
{
    const SampleLockHold hold (*this);
    return loadedSample;
}

KettlewaxAudioProcessor::SampleLockTimes KettlewaxAudioProcessor::getSampleLockTimes() const noexcept
{
    SampleLockTimes times;
    times.longestAudioWaitSeconds = juce::Time::highResolutionTicksToSeconds (longestAudioWaitTicks.load());
    times.longestOtherHoldSeconds = (double) longestOtherHoldNanos.load() * 1.0e-9;
    times.audioWaits = audioLockWaits.load();
    return times;
}

void KettlewaxAudioProcessor::resetSampleLockTimes() noexcept
{
    longestAudioWaitTicks.store (0);
    longestOtherHoldNanos.store (0);
    audioLockWaits.store (0);
}
