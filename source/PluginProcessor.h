#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "Parameters.h"
#include "LoadedSample.h"
#include "ChainParameters.h"
#include "MessageHandOff.h"
#include "SampleStore.h"
#include "VoiceEngine.h"
#include "dsp/OutputLimiter.h"
#include "dsp/EffectChain.h"

#include <atomic>

/** The instrument as the host sees it: wires the parts and forwards JUCE's calls to them.
    The parameter tree and its table of raw values, the sample store (the loaded sample, its
    loading and sampleLock), the voice engine, the effect chain and the output limiter, and the
    hand-off of what the audio thread publishes for the message thread.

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
    static constexpr int numVoices = VoiceEngine::numVoices;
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
    std::atomic<float>& rawParameter (const char* id) const { return parameterValues.raw (id); }
    float parameterValue (const char* id) const { return parameterValues.get (id); }
    bool switchIsOn (const char* id) const { return parameterValues.isOn (id); }

    //==============================================================================
    // Strings that a state restore may write while the editor reads them.
    juce::String getPresetName() const;
    void setPresetName (const juce::String&);
    juce::String getPresetFile() const;
    void setPresetFile (const juce::String&);
    juce::String getSkin() const;
    void setSkin (const juce::String&);
    juce::String getSamplePath() const { return sampleStore.getSamplePath(); }
    void setSamplePath (const juce::String& path) { sampleStore.setSamplePath (path); }
    juce::String getSampleName() const { return sampleStore.getSampleName(); }

    /** The host's tempo, clamped to 20..300 BPM; 120 when it reports none or a non-finite one. */
    double hostTempo() const;

    /** Copies the stereo work buffer to every host channel; channels past the first repeat the right. */
    static void copyToHostChannels (const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& host, int numSamples);

    float getGuiScale() const noexcept { return guiScale.load(); }
    void setGuiScale (float newScale) noexcept { guiScale.store (newScale); }

    //==============================================================================
    // The sample store's loading and install, for the editor, the state code and the tools.
    void loadSampleFromFile (const juce::File& file) { sampleStore.loadSampleFromFile (file); }
    bool loadSampleFromMemory (const juce::MemoryBlock& flacBytes, const juce::String& name) { return sampleStore.loadSampleFromMemory (flacBytes, name); }
    void installBuiltInTone() { sampleStore.installBuiltInTone(); }
    void installSample (std::shared_ptr<LoadedSample> sample, bool restartHeldNotes) { sampleStore.installSample (std::move (sample), restartHeldNotes); }
    LoadedSample::Ptr getLoadedSample() const { return sampleStore.getLoadedSample(); }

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
    const ParameterValues parameterValues { parameters };
    juce::MidiKeyboardState keyboardState;

    std::atomic<int> skinVersion { 0 };
    std::atomic<float> guiScale { 1.0f };

    MessageHandOff handOff;
    SampleStore sampleStore { handOff };
    juce::AudioBuffer<float> workBuffer;

    ChainParameters chainParameters { parameterValues, parameters };
    EffectChain effectChain;
    OutputLimiter outputLimiter;

    VoiceEngine voiceEngine { parameterValues, sampleStore, handOff, [this] (int samplePosition)
                              { effectChain.noteStarted (samplePosition); } };

    // The parts' names the editor, the state code and the tools reach them by.
    std::atomic<float>&outputLevelLeft { handOff.outputLevelLeft }, &outputLevelRight { handOff.outputLevelRight };
    std::atomic<float>& detectedPitchHz { handOff.detectedPitchHz };
    std::atomic<bool>& presetModified { handOff.presetModified };
    std::atomic<int>& pendingProgram { handOff.pendingProgram };
    std::atomic<int>& pendingPresetStep { handOff.pendingPresetStep };
    juce::CriticalSection& sampleLock { sampleStore.sampleLock };
    std::atomic<int>& sampleGeneration { sampleStore.sampleGeneration };
    std::atomic<int>& semitoneOffset { sampleStore.semitoneOffset };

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

private:
    juce::String presetFile, skin;
    juce::String presetName { initialPresetName };
    mutable juce::CriticalSection textLock;

    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KettlewaxAudioProcessor)
};
