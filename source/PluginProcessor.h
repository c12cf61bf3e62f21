#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "Parameters.h"
#include "LoadedSample.h"
#include "ChainParameters.h"
#include "InstrumentForEditor.h"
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
    and restore) and the preset library. The parts are its own: hosts see juce::AudioProcessor,
    the window InstrumentForEditor, and the tests, tools and benchmarks reach the parts through
    KettlewaxProcessorProbe.

    Threads: the audio thread runs prepareToPlay and processBlock; sample loads, presets,
    the editor and the preset requests from MIDI run on the message thread; hosts call the
    state functions on a thread of their choosing. sampleLock guards the loaded sample and the
    voices, and nothing but the audio thread holds it for longer than a pointer swap;
    the host state and the sample store guard the few strings a state restore writes while the
    editor reads them. The audio thread allocates nothing, posts no message and waits, at most,
    for one of those swaps.
*/
class KettlewaxAudioProcessor
    : public juce::AudioProcessor
    , private InstrumentForEditor
    , private juce::AudioProcessorValueTreeState::Listener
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

    //==============================================================================
    /** What the window, and the standalone application opening a file, may read and change. */
    InstrumentForEditor& forEditor() noexcept { return *this; }

    /** Loads the preset a MIDI program change asked for and steps by what the stepping
        controllers added up, then clears both requests. Message thread; a timer calls it, so a
        request is served within about 10 ms and several requests in between collapse into one
        update (steps add up, the last program wins). */
    void handlePresetRequests();
    static constexpr int presetRequestPollMs = 10;

private:
    friend struct KettlewaxProcessorProbe; // lets the tests, tools and benchmarks reach the parts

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

    VoiceEngine voiceEngine { parameterValues, sampleStore, handOff, [this] (int samplePosition) {
                                 effectChain.noteStarted (samplePosition);
                             } };

    // The host's state: save, restore and what a restore writes besides the parameters.
    HostState hostState { parameters, sampleAccessForState(), handOff.presetModified };
    PresetLibrary presetLibrary { parameters, parameterValues, hostState };

    /** The host's tempo, clamped to 20..300 BPM; 120 when it reports none or a non-finite one. */
    double hostTempo() const;

    /** Copies the stereo work buffer to every host channel; channels past the first repeat the right. */
    static void
        copyToHostChannels (const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& host, int numSamples);

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;
    HostState::SampleAccess sampleAccessForState();

    //==============================================================================
    // InstrumentForEditor
    juce::AudioProcessorValueTreeState& parameterTree() noexcept override { return parameters; }
    juce::MidiKeyboardState& keyboard() noexcept override { return keyboardState; }
    bool isPresetModified() const noexcept override { return handOff.presetModified.load(); }
    float outputLevelLeft() const noexcept override { return handOff.outputLevelLeft.load(); }
    float outputLevelRight() const noexcept override { return handOff.outputLevelRight.load(); }
    float detectedPitchHz() const noexcept override { return handOff.detectedPitchHz.load(); }
    int semitoneOffset() const noexcept override { return sampleStore.semitoneOffset.load(); }
    juce::String getPresetName() const override { return hostState.getPresetName(); }
    juce::String getPresetFile() const override { return hostState.getPresetFile(); }
    juce::String getSampleName() const override { return sampleStore.getSampleName(); }
    juce::String getSkin() const override { return hostState.getSkin(); }
    int skinVersion() const noexcept override { return hostState.skinVersion.load(); }
    float getGuiScale() const noexcept override { return hostState.guiScale.load(); }
    void setGuiScale (float newScale) noexcept override { hostState.guiScale.store (newScale); }
    void loadSampleFromFile (const juce::File& file) override { sampleStore.loadSampleFromFile (file); }
    void setPresetName (const juce::String& name) override { hostState.setPresetName (name); }
    bool stepPreset (int count) override { return presetLibrary.stepPreset (count); }
    bool loadPresetAt (int index, int direction) override { return presetLibrary.loadPresetAt (index, direction); }
    bool loadPresetFile (const juce::File& file, bool isFactory) override
    {
        return presetLibrary.loadPresetFile (file, isFactory);
    }
    int currentPresetIndex() const noexcept override { return presetLibrary.currentPresetIndex.load(); }
    bool savePresetTo (const juce::File& file) override { return presetLibrary.savePresetTo (file); }
    void chooseSkin (const juce::String& name) override;
    bool readsInHighQuality() const noexcept override;
    void toggleHighQuality() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KettlewaxAudioProcessor)
};
