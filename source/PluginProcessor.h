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
#include "state/HostState.h"
#include "state/PresetLibrary.h"

#include <atomic>

/** The instrument as the host sees it: wires the parts and forwards JUCE's calls to them.
    The parameter tree and its table of raw values, the sample store (the loaded sample, its
    loading and sampleLock), the voice engine, the effect chain and the output limiter, the
    hand-off of what the audio thread publishes for the message thread, the host state (save
    and restore) and the preset library.

    Threads: the audio thread runs prepareToPlay and processBlock; sample loads, presets,
    the editor and the preset requests from MIDI run on the message thread; hosts call the
    state functions on a thread of their choosing. sampleLock guards the loaded sample and the
    voices, and nothing but the audio thread holds it for longer than a pointer swap;
    the host state and the sample store guard the few strings a state restore writes while the
    editor reads them. The audio thread allocates nothing, posts no message and waits, at most,
    for one of those swaps.
*/
class KettlewaxAudioProcessor : public juce::AudioProcessor
    , public juce::AudioProcessorValueTreeState::Listener
    , private juce::Timer
{
public:
    static constexpr int numVoices = VoiceEngine::numVoices;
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
    std::atomic<float>& rawParameter (const char* id) const { return parameterValues.raw (id); }
    float parameterValue (const char* id) const { return parameterValues.get (id); }
    bool switchIsOn (const char* id) const { return parameterValues.isOn (id); }

    //==============================================================================
    // Strings that a state restore may write while the editor reads them.
    juce::String getPresetName() const { return hostState.getPresetName(); }
    void setPresetName (const juce::String& name) { hostState.setPresetName (name); }
    juce::String getPresetFile() const { return hostState.getPresetFile(); }
    void setPresetFile (const juce::String& path) { hostState.setPresetFile (path); }
    juce::String getSkin() const { return hostState.getSkin(); }
    void setSkin (const juce::String& name) { hostState.setSkin (name); }
    juce::String getSamplePath() const { return sampleStore.getSamplePath(); }
    void setSamplePath (const juce::String& path) { sampleStore.setSamplePath (path); }
    juce::String getSampleName() const { return sampleStore.getSampleName(); }

    /** The host's tempo, clamped to 20..300 BPM; 120 when it reports none or a non-finite one. */
    double hostTempo() const;

    /** Copies the stereo work buffer to every host channel; channels past the first repeat the right. */
    static void copyToHostChannels (const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& host, int numSamples);

    float getGuiScale() const noexcept { return hostState.guiScale.load(); }
    void setGuiScale (float newScale) noexcept { hostState.guiScale.store (newScale); }

    //==============================================================================
    // The sample store's loading and install, for the editor, the state code and the tools.
    void loadSampleFromFile (const juce::File& file) { sampleStore.loadSampleFromFile (file); }
    bool loadSampleFromMemory (const juce::MemoryBlock& flacBytes, const juce::String& name, EmbeddedPitch pitch = EmbeddedPitch::loadedFile) { return sampleStore.loadSampleFromMemory (flacBytes, name, pitch); }
    void installBuiltInTone() { sampleStore.installBuiltInTone(); }
    void installSample (std::shared_ptr<LoadedSample> sample, bool restartHeldNotes) { sampleStore.installSample (std::move (sample), restartHeldNotes); }
    LoadedSample::Ptr getLoadedSample() const { return sampleStore.getLoadedSample(); }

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
    const ParameterValues parameterValues { parameters };
    juce::MidiKeyboardState keyboardState;

    MessageHandOff handOff;
    SampleStore sampleStore { handOff };
    juce::AudioBuffer<float> workBuffer;

    ChainParameters chainParameters { parameterValues, parameters };
    EffectChain effectChain;
    OutputLimiter outputLimiter;

    VoiceEngine voiceEngine { parameterValues, sampleStore, handOff, [this] (int samplePosition)
                              { effectChain.noteStarted (samplePosition); } };

    // The host's state: save, restore and what a restore writes besides the parameters.
    HostState hostState { parameters, sampleAccessForState(), handOff.presetModified };
    PresetLibrary presetLibrary { parameters, parameterValues, hostState };

private:
    void timerCallback() override;
    HostState::SampleAccess sampleAccessForState();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KettlewaxAudioProcessor)
};
