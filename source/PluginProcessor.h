#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "Parameters.h"
#include "LoadedSample.h"
#include "dsp/OutputLimiter.h"
#include "Voice.h"
#include "ChainParameters.h"
#include "dsp/EffectChain.h"

#include <array>
#include <atomic>

/** The instrument: parameters, sample, voices, effect chain and output stage.

    Threads: the audio thread runs prepareToPlay and processBlock; sample loads, presets,
    the editor and the preset requests from MIDI run on the message thread; hosts call the
    state functions on a thread of their choosing. sampleLock guards the loaded sample and the
    voices, and nothing but the audio thread holds it for longer than a pointer swap;
    textLock guards the few strings a state restore writes while the editor reads. The audio
    thread allocates nothing, posts no message and waits, at most, for one of those swaps.
*/
class KettlewaxAudioProcessor : public juce::AudioProcessor
    , public juce::AudioProcessorValueTreeState::Listener
    , private juce::Timer
{
public:
    static constexpr int numVoices = 16;
    /** The preset name of a new instance, until a preset, a sample or a state arrives. */
    static constexpr const char* initialPresetName = "init - load a preset or sample";

    KettlewaxAudioProcessor();
    ~KettlewaxAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Loads the preset a MIDI program change asked for and steps by what the stepping
        controllers added up, then clears both requests. Message thread; a timer calls it, so a
        request is served within about 10 ms and several requests in between collapse into one
        update (steps add up, the last program wins). */
    void handlePresetRequests();
    static constexpr int presetRequestPollMs = 10;

    //==============================================================================
    // Parameter access for the audio thread and the editor.
    std::atomic<float>& rawParameter (const char* id) const;
    float parameterValue (const char* id) const { return rawParameter (id).load (std::memory_order_relaxed); }
    bool switchIsOn (const char* id) const { return isOn (parameterValue (id)); }

    //==============================================================================
    // Strings that a state restore may write while the editor reads them.
    juce::String getPresetName() const;
    void setPresetName (const juce::String&);
    juce::String getPresetFile() const;
    void setPresetFile (const juce::String&);
    juce::String getSkin() const;
    void setSkin (const juce::String&);
    juce::String getSamplePath() const;
    void setSamplePath (const juce::String&);
    /** The current sample's name (takes sampleLock for a moment; not for the audio thread). */
    juce::String getSampleName() const;

    /** The host's tempo, clamped to 20..300 BPM; 120 when it reports none or a non-finite one. */
    double hostTempo() const;

    /** Copies the stereo work buffer to every host channel; channels past the first repeat the right. */
    static void copyToHostChannels (const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& host, int numSamples);

    float getGuiScale() const noexcept { return guiScale.load(); }
    void setGuiScale (float newScale) noexcept { guiScale.store (newScale); }

    //==============================================================================
    // Sample loading (message thread; see state/SampleLoading.cpp).
    void loadSampleFromFile (const juce::File& file);
    bool loadSampleFromMemory (const juce::MemoryBlock& flacBytes, const juce::String& name);
    void installBuiltInTone();

    /** Puts a decoded and analysed record in place of the current one: under sampleLock it only
        numbers it, swaps one pointer and, when asked, restarts the held notes. The replaced record
        is released here, after the lock. Never from the audio thread. */
    void installSample (std::shared_ptr<LoadedSample> sample, bool restartHeldNotes);

    /** A reference of the caller's own to the current sample (sampleLock held for the copy of
        one pointer). Not for the audio thread: it must never own the last reference. */
    LoadedSample::Ptr getLoadedSample() const;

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

    //==============================================================================
    // Voice engine (audio thread, sampleLock held; see VoiceEngine.cpp).
    /** samplePosition: where in the block the event falls (the voices are rendered up to it). */
    void handleMidiEvent (const juce::MidiMessage& message, int samplePosition = 0);
    void renderVoices (juce::AudioBuffer<float>& work, int startSample, int numSamples);
    void restartHeldVoices();

    //==============================================================================
    // Presets (message thread; see state/PresetFiles.cpp).
    void loadInitialPreset();
    bool loadPresetAt (int index, int direction);
    bool stepPreset (int count);
    int getPresetCount() const;

    //==============================================================================
    // Members, in the order the rest of the instrument relies on.
    std::atomic<int> currentPresetIndex { -1 };
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;

    std::atomic<float> outputLevelLeft { 0.0f }, outputLevelRight { 0.0f };
    std::atomic<float> detectedPitchHz { 0.0f };
    std::atomic<bool> presetModified { false };
    std::atomic<int> skinVersion { 0 };
    std::atomic<float> guiScale { 1.0f };

    juce::CriticalSection sampleLock;
    LoadedSample::Ptr loadedSample { std::make_shared<const LoadedSample>() }; // sampleLock; never null
    std::array<Voice, numVoices> voices;
    double hostSampleRate = 48000.0;
    juce::AudioBuffer<float> workBuffer;
    std::atomic<int> semitoneOffset { 0 }; // the loaded sample's, for the editor
    float wheelBend = 0.0f, appliedBend = 0.0f;
    float polyphonyGain = 1.0f;
    std::atomic<int> sampleGeneration { 0 }; // the loaded sample's; only grows
    int bankSelectMsb = 0, bankSelectLsb = 0;
    std::atomic<int> pendingProgram { -1 };
    std::atomic<int> pendingPresetStep { 0 };

    ChainParameters chainParameters { parameters };
    EffectChain effectChain;

    OutputLimiter outputLimiter;

    // --- voice engine (VoiceEngine.cpp) ---
    // The raw values of the parameters the engine reads, looked up once, so that MIDI events
    // and render calls never search the parameter tree.
    struct VoiceParameterValues
    {
        explicit VoiceParameterValues (const juce::AudioProcessorValueTreeState&);
        const std::atomic<float>&attack, &decay, &sustain, &release;
        const std::atomic<float>&glide, &tune, &pbend;
        const std::atomic<float>&mono, &velOn, &infLoop;
    };
    const VoiceParameterValues voiceParameters { parameters };

    /** sampleLock as the audio thread takes it: at once when it is free, else spinning briefly
        (the other holders only swap a pointer) before it sleeps; the wait is timed. */
    class AudioThreadSampleLock
    {
    public:
        explicit AudioThreadSampleLock (KettlewaxAudioProcessor&) noexcept;
        ~AudioThreadSampleLock() noexcept;

    private:
        KettlewaxAudioProcessor& processor;
        JUCE_DECLARE_NON_COPYABLE (AudioThreadSampleLock)
    };

    /** sampleLock as every other thread takes it, with the time it is held measured. */
    class SampleLockHold
    {
    public:
        explicit SampleLockHold (const KettlewaxAudioProcessor&) noexcept;
        ~SampleLockHold() noexcept;

    private:
        const KettlewaxAudioProcessor& processor;
        juce::int64 startNanos;
        JUCE_DECLARE_NON_COPYABLE (SampleLockHold)
    };

    // Where, in samples from the start of the last renderVoices call, each voice that held a
    // note ended during it; the polyphony gain counts such a voice up to that sample.
    std::array<int, numVoices> heldVoiceEnds {};
    int numHeldVoiceEnds = 0;

    int chooseVoiceForPolyNote() const noexcept;
    void handOffMonoVoice() noexcept;
    void startNote (int noteNumber, int velocity, int samplePosition) noexcept;
    void stopNote (int noteNumber) noexcept;
    void releaseAllVoices() noexcept;

    // --- sample loading (state/SampleLoading.cpp) ---

    // --- plug-in state (state/PluginState.cpp) ---
    // Encodings of the current sample, reused until sampleGeneration moves on.
    juce::MemoryBlock flacCache;
    int flacCacheGeneration = -1;
    juce::String encodedSampleCache;
    juce::String encodedSampleName;
    int encodedCacheGeneration = -1;
    // Hosts may save from their own thread while the editor saves a preset; never the audio thread.
    juce::CriticalSection stateCacheLock;

    /** Puts the current sample into the tree as enciphered FLAC (up to 30 s), else leaves it out. */
    void embedSampleInTree (juce::ValueTree& tree);
    /** Installs the tree's sample: embedded data, then samplePath, then sampleRel below folder. */
    void restoreSampleFromTree (const juce::ValueTree& tree, const juce::File& folder);
    /** The nearest of the zoom steps 0.5, 1, 2 and 3; a tie with 1 keeps 1. */
    static float snapGuiScale (float requested) noexcept;
    void keepParametersMissingFrom (juce::ValueTree& restoredTree) const;
    int currentSampleGeneration() const;
    /** The tree keeps its PARAM children sorted by ID; saved files list them in declaration order. */
    static void orderParametersAsDeclared (juce::ValueTree& tree);

    // --- presets (state/PresetFiles.cpp) ---
    /** Sets every parameter from the tree (defaults for missing ones) without notifying listeners. */
    void applyPresetParameters (const juce::ValueTree& tree);
    bool loadPresetFile (const juce::File& file, bool isFactory);
    /** Writes the sound as a preset file; false (and nothing recorded) when it could not be written. */
    bool savePresetTo (const juce::File& file);

    // --- editor support (ui/) ---

private:
    juce::String presetFile, skin;
    juce::String presetName { initialPresetName };
    juce::String samplePath;
    mutable juce::CriticalSection textLock;

    mutable std::atomic<juce::int64> longestAudioWaitTicks { 0 }, longestOtherHoldNanos { 0 };
    mutable std::atomic<int> audioLockWaits { 0 };

    void timerCallback() override;

    /** Scales [startSample, startSample + numSamples) of the work buffer by the gain that
        follows the held-voice count: 1 / sqrt (count), falling in 10 ms, rising in 150 ms. */
    void applyPolyphonyGain (int startSample, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KettlewaxAudioProcessor)
};
