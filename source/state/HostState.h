#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "LoadedSample.h"

#include <atomic>
#include <functional>

/** The sound as a host's project keeps it: the parameter tree as XML with the preset name and
    file, the skin, the zoom and, for samples up to 30 seconds, the sample itself as enciphered
    FLAC; and the restore of such a state, which checks every value before it uses it.

    It owns what a restore writes besides the parameters and the sample (the preset name and
    file and the skin, guarded by one lock because the editor reads them while a restore may
    write them; the zoom; the skin counter the editor polls) and the encodings of the current
    sample that later saves reuse. The sample and its path it reaches through SampleAccess; the
    flag that marks the sound modified belongs to whoever hands it to the editor.

    Threads: hosts save and restore from a thread of their choosing, the editor saves presets
    and reads the strings on the message thread; never the audio thread.
*/
class HostState
{
public:
    /** The preset name of a new instance, until a preset, a sample or a state arrives. */
    static constexpr const char* initialPresetName = "init - load a preset or sample";

    /** What saving and restoring need of the sample side. */
    struct SampleAccess
    {
        /** A reference of the caller's own to the current sample. */
        std::function<LoadedSample::Ptr()> current;
        /** The current sample's generation, read without waiting for anybody (it only grows). */
        std::function<int()> generation;
        /** Decodes, analyses and installs FLAC bytes; false (nothing changed) when they do not decode. */
        std::function<bool (const juce::MemoryBlock&, const juce::String&, EmbeddedPitch)> loadFromMemory;
        /** Loads a sample file, recording its path; a file that does not decode changes nothing. */
        std::function<void (const juce::File&)> loadFromFile;
        /** Where the current sample came from, and a path to record for it. */
        std::function<juce::String()> path;
        std::function<void (const juce::String&)> setPath;
        /** How the voices read the sample (dsp::ReadQuality); none keeps it out of the sound. */
        std::atomic<int>* quality = nullptr;
        /** Gives the current sample what its quality reads (the band-limited copies for High). */
        std::function<void()> prepareForQuality = {};
    };

    HostState (juce::AudioProcessorValueTreeState& parameters, SampleAccess samples, std::atomic<bool>& presetModified);

    /** Writes the whole sound as a host state (AudioProcessor::getStateInformation's bytes). */
    void save (juce::MemoryBlock& destData);
    /** Restores a host state; anything unreadable is ignored and leaves what it would have set. */
    void restore (const void* data, int sizeInBytes);

    /** Puts the current sample into the tree as enciphered FLAC (up to 30 s), else leaves it out. */
    void embedSampleInTree (juce::ValueTree& tree);
    /** Installs the tree's sample: embedded data, then samplePath, then sampleRel below folder. */
    void restoreSampleFromTree (const juce::ValueTree& tree, const juce::File& folder);

    /** The read quality as an attribute: written only for High, so a Linear sound saves the
        bytes it always did; a tree without it (or with anything else) restores Linear. */
    void writeQuality (juce::ValueTree& tree) const;
    void restoreQuality (const juce::ValueTree& tree);
    /** After restoreQuality and the sample: the copies a restored High needs, when the sample
        that came in (or stayed) has none yet. */
    void prepareSampleForQuality();

    /** Adds a child holding the current value for every parameter the tree does not list. */
    void keepParametersMissingFrom (juce::ValueTree& restoredTree) const;
    /** The tree keeps its PARAM children sorted by ID; saved files list them in declaration order. */
    static void orderParametersAsDeclared (juce::ValueTree& tree);
    /** The nearest of the zoom steps 0.5, 1, 2 and 3; a tie with 1 keeps 1. */
    static float snapGuiScale (float requested) noexcept;

    //==============================================================================
    // Strings that a state restore may write while the editor reads them.
    juce::String getPresetName() const;
    void setPresetName (const juce::String&);
    juce::String getPresetFile() const;
    void setPresetFile (const juce::String&);
    juce::String getSkin() const;
    void setSkin (const juce::String&);

    /** The current sample's path, as the sample side records it. */
    juce::String getSamplePath() const { return samples.path(); }

    /** Bytes held by the reused encodings of the current sample. */
    size_t cachedEncodingBytes() const;

    std::atomic<bool>& presetModified; // cleared by a restore
    std::atomic<int> skinVersion { 0 }; // moves on whenever the skin may have changed
    std::atomic<float> guiScale { 1.0f };

private:
    juce::AudioProcessorValueTreeState& parameters;
    const SampleAccess samples;

    juce::String presetFile, skin;
    juce::String presetName { initialPresetName };
    mutable juce::CriticalSection textLock;

    // Encodings of the current sample, reused until its generation moves on.
    juce::MemoryBlock flacCache;
    int flacCacheGeneration = -1;
    juce::String encodedSampleCache;
    juce::String encodedSampleName;
    int encodedSampleSemitones = 12;
    int encodedCacheGeneration = -1;
    // Hosts may save from their own thread while the editor saves a preset; never the audio thread.
    mutable juce::CriticalSection stateCacheLock;

    JUCE_DECLARE_NON_COPYABLE (HostState)
};
