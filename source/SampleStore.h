#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "LoadedSample.h"
#include "MessageHandOff.h"

#include <atomic>
#include <functional>
#include <memory>

struct PreparedSample;

/** The sample the voices play and the one way a new one gets in: loading, decoding and
    analysis on the caller's thread, then an install that swaps one pointer under sampleLock.

    sampleLock guards the record and the voices. The audio thread holds it for every render and
    MIDI event (AudioThreadSampleLock); everybody else holds it only to swap or copy the record's
    pointer and, on an install, to restart the held notes (SampleLockHold), so the audio thread
    never waits for more than that. How long anybody waited or held it is recorded.

    Loads run on whichever thread calls them (the message thread, or the host's thread restoring
    a state), never the audio thread. They report the detected pitch and, for a file the user
    chose, the modified sound through the hand-off.
*/
class SampleStore
{
public:
    explicit SampleStore (MessageHandOff& handOff);

    //==============================================================================
    /** Decodes and analyses a file and installs it, restarting held notes; the sample path
        becomes the file's and the sound counts as modified. A file that does not decode changes
        nothing. */
    void loadSampleFromFile (const juce::File& file);

    /** Decodes FLAC bytes (an embedded sample) and installs them under the given name,
        transposed as pitch says; false, and nothing changed, when they do not decode. The
        sample path is left as it is. */
    bool loadSampleFromMemory (const juce::MemoryBlock& flacBytes,
                               const juce::String& name,
                               EmbeddedPitch pitch = EmbeddedPitch::loadedFile);

    /** Installs the built-in tone (named "default", no transposition) without restarting notes. */
    void installBuiltInTone();

    /** Puts a decoded and analysed record in place of the current one: under sampleLock it only
        numbers it, swaps one pointer and, when asked, restarts the held notes. The replaced record
        is released here, after the lock. Never from the audio thread. */
    void installSample (std::shared_ptr<LoadedSample> sample, bool restartHeldNotes);

    /** How the voices read the sample. Choosing High makes the band-limited copies of the
        current sample here, on the caller's thread (never the audio thread), and installs them
        with it without restarting the held notes; until they are in, High reads linearly.
        Every install after that makes them for its own record while the quality is High, so
        a Linear sound never pays for them. */
    void setReadQuality (dsp::ReadQuality quality);
    dsp::ReadQuality getReadQuality() const noexcept { return (dsp::ReadQuality) readQuality.load(); }

    /** Called under sampleLock by an install that restarts held notes: the voice engine's. */
    std::function<void()> restartHeldVoices;
    /** Told of every setReadQuality (never on the audio thread): the host hears of the delay. */
    std::function<void (dsp::ReadQuality)> readQualityChosen;

    //==============================================================================
    /** A reference of the caller's own to the current sample (sampleLock held for the copy of
        one pointer). Not for the audio thread: it must never own the last reference. */
    LoadedSample::Ptr getLoadedSample() const;

    /** The current sample's name (takes sampleLock for a moment; not for the audio thread). */
    juce::String getSampleName() const;

    /** The current record, borrowed by a holder of sampleLock for as long as it holds it. */
    const LoadedSample& current() const noexcept { return *loadedSample; }

    juce::String getSamplePath() const;
    void setSamplePath (const juce::String&);

    //==============================================================================
    /** How long sampleLock kept anybody waiting: the audio thread's longest wait to take it
        (wall clock), and the longest any other thread held it (its own processor time, so
        being preempted while holding it does not count). */
    struct SampleLockTimes
    {
        double longestAudioWaitSeconds = 0.0;
        double longestOtherHoldSeconds = 0.0;
        int audioWaits = 0; // how many times the audio thread found it taken
    };
    SampleLockTimes getSampleLockTimes() const noexcept;
    void resetSampleLockTimes() noexcept;

    /** sampleLock as the audio thread takes it: at once when it is free, else spinning briefly
        (the other holders only swap a pointer) before it sleeps; the wait is timed. */
    class AudioThreadSampleLock
    {
    public:
        explicit AudioThreadSampleLock (SampleStore&) noexcept;
        ~AudioThreadSampleLock() noexcept;

    private:
        SampleStore& store;
        JUCE_DECLARE_NON_COPYABLE (AudioThreadSampleLock)
    };

    /** sampleLock as every other thread takes it, with the time it is held measured. */
    class SampleLockHold
    {
    public:
        explicit SampleLockHold (const SampleStore&) noexcept;
        ~SampleLockHold() noexcept;

    private:
        const SampleStore& store;
        juce::int64 startNanos;
        JUCE_DECLARE_NON_COPYABLE (SampleLockHold)
    };

    //==============================================================================
    juce::CriticalSection sampleLock;
    std::atomic<int> sampleGeneration { 0 }; // the loaded sample's; only grows
    std::atomic<int> semitoneOffset { 0 }; // the loaded sample's, for the editor
    std::atomic<int> readQuality { (int) dsp::ReadQuality::linear }; // how the voices read it (setReadQuality)

private:
    MessageHandOff& handOff;
    LoadedSample::Ptr loadedSample { std::make_shared<const LoadedSample>() }; // sampleLock; never null

    juce::String samplePath;
    mutable juce::CriticalSection pathLock; // a state restore may write it while the editor reads

    mutable std::atomic<juce::int64> longestAudioWaitTicks { 0 }, longestOtherHoldNanos { 0 };
    mutable std::atomic<int> audioLockWaits { 0 };

    /** Swaps record in under the lock, handing back the record it replaced (or, refused, record
        itself) to be freed after the lock. With onlyReplacing, only while that is still the
        current record, and keeping its generation: the same sound, now with its copies. */
    bool swapIn (std::shared_ptr<LoadedSample> record,
                 bool restartHeldNotes,
                 const LoadedSample* onlyReplacing,
                 LoadedSample::Ptr& replaced);
    /** While the quality is High, gives the current record its band-limited copies. */
    void makeHighCopiesIfWanted();

    struct InstallOptions;
    /** Normalises and analyses a decoded sample; in the High quality its band-limited copies are
        made beside the analysis. */
    void analyseForInstall (PreparedSample& sample);
    void install (PreparedSample& prepared, const InstallOptions& options);

    JUCE_DECLARE_NON_COPYABLE (SampleStore)
};
