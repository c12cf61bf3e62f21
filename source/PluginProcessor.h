#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "Parameters.h"
#include "LoadedSample.h"
#include "OutputLimiter.h"
#include "Voice.h"
#include "dsp/EffectChain.h"
#include "state/HostState.h"
#include "state/PresetLibrary.h"

#include <array>
#include <atomic>

/** The instrument: parameters, sample, voices, effect chain and output stage.

    Threads: the audio thread runs prepareToPlay and processBlock; sample loads, presets,
    the editor and the preset requests from MIDI run on the message thread; hosts call the
    state functions on a thread of their choosing. sampleLock guards the loaded sample and the
    voices, and nothing but the audio thread holds it for longer than a pointer swap;
    textLock guards the sample path, which a load writes while the editor reads. The audio
    thread allocates nothing, posts no message and waits, at most, for one of those swaps.
*/
class KettlewaxAudioProcessor : public juce::AudioProcessor
    , public juce::AudioProcessorValueTreeState::Listener
    , private juce::Timer
{
public:
    static constexpr int numVoices = 16;
    static constexpr const char* initialPresetName = HostState::initialPresetName;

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

    void getStateInformation (juce::MemoryBlock& destData) override { hostState.save (destData); }
    void setStateInformation (const void* data, int sizeInBytes) override { hostState.restore (data, sizeInBytes); }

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
    juce::String getPresetName() const { return hostState.getPresetName(); }
    void setPresetName (const juce::String& name) { hostState.setPresetName (name); }
    juce::String getPresetFile() const { return hostState.getPresetFile(); }
    void setPresetFile (const juce::String& path) { hostState.setPresetFile (path); }
    juce::String getSkin() const { return hostState.getSkin(); }
    void setSkin (const juce::String& name) { hostState.setSkin (name); }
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
    // Effect chain (audio thread).
    void prepareEffectChain (double sampleRate, int maximumBlockSize);
    void processEffectChain (juce::AudioBuffer<float>& work, int numSamples, double bpm);

    //==============================================================================
    // Presets (message thread; see state/PresetLibrary.h).
    void loadInitialPreset() { presetLibrary.loadInitialPreset(); }
    bool loadPresetAt (int index, int direction) { return presetLibrary.loadPresetAt (index, direction); }
    bool stepPreset (int count) { return presetLibrary.stepPreset (count); }
    int getPresetCount() const { return presetLibrary.getPresetCount(); }
    void applyPresetParameters (const juce::ValueTree& tree) { presetLibrary.applyPresetParameters (tree); }
    bool loadPresetFile (const juce::File& file, bool isFactory) { return presetLibrary.loadPresetFile (file, isFactory); }
    bool savePresetTo (const juce::File& file) { return presetLibrary.savePresetTo (file); }

    //==============================================================================
    // Members, in the order the rest of the instrument relies on.
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;

    std::atomic<bool> presetModified { false };

    // The host's state: save, restore and what a restore writes besides the parameters.
    HostState hostState { parameters, sampleAccessForState(), presetModified };
    std::atomic<int>& skinVersion { hostState.skinVersion };
    std::atomic<float>& guiScale { hostState.guiScale };
    PresetLibrary presetLibrary { parameters, hostState };
    std::atomic<int>& currentPresetIndex { presetLibrary.currentPresetIndex };

    std::atomic<float> outputLevelLeft { 0.0f }, outputLevelRight { 0.0f };
    std::atomic<float> detectedPitchHz { 0.0f };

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

    // --- editor support (ui/) ---

private:
    juce::String samplePath;
    mutable juce::CriticalSection textLock;

    mutable std::atomic<juce::int64> longestAudioWaitTicks { 0 }, longestOtherHoldNanos { 0 };
    mutable std::atomic<int> audioLockWaits { 0 };

    void timerCallback() override;
    HostState::SampleAccess sampleAccessForState();

    /** Scales [startSample, startSample + numSamples) of the work buffer by the gain that
        follows the held-voice count: 1 / sqrt (count), falling in 10 ms, rising in 150 ms. */
    void applyPolyphonyGain (int startSample, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KettlewaxAudioProcessor)
};
