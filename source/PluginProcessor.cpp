#include "PluginProcessor.h"
#include "ParameterLayout.h"
#include "dsp/StageShape.h"
#include "state/StateKeys.h"

#include <cmath>

KettlewaxAudioProcessor::KettlewaxAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, statekeys::root, createParameterLayout())
{
    for (auto& spec : parameterTable())
        parameters.addParameterListener (spec.id, this);

    // The High voices come through their bus's filter, latencyFrames late: hosts that line up
    // their tracks take that off.
    sampleStore.readQualityChosen = [this] (dsp::ReadQuality quality)
    { setLatencySamples (quality == dsp::ReadQuality::high ? dsp::TwiceRateBus::latencyFrames : 0); };

    sampleStore.installBuiltInTone();
    presetLibrary.loadInitialPreset();
    handOff.presetModified.store (false);

    // Without a message loop (the command-line tool) nobody would serve the timer; whoever
    // drives the processor there calls handlePresetRequests itself.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (presetRequestPollMs);
}

KettlewaxAudioProcessor::~KettlewaxAudioProcessor()
{
    stopTimer();

    for (auto& spec : parameterTable())
        parameters.removeParameterListener (spec.id, this);
}

//==============================================================================
const juce::String KettlewaxAudioProcessor::getName() const { return "Kettlewax"; }

void KettlewaxAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host may ask for any rate and block size (a validator tries 0 and 3 MHz). At a rate the
    // instrument does not play at, everything runs at the nearest one it does and the chain
    // hands on silence, so that every block still returns, finite.
    samplesPerBlock = juce::jmax (1, samplesPerBlock);
    const double runningRate = dsp::playableSampleRate (sampleRate);

    workBuffer.setSize (2, samplesPerBlock, false, false, true);

    effectChain.prepare (sampleRate, samplesPerBlock, chainParameters.read (120.0));

    outputLimiter.prepare (runningRate, samplesPerBlock);

    voiceEngine.prepare (runningRate);
}

void KettlewaxAudioProcessor::releaseResources() {}

bool KettlewaxAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

double KettlewaxAudioProcessor::hostTempo() const
{
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto bpm = position->getBpm())
                if (std::isfinite (*bpm))
                    return juce::jlimit (20.0, 300.0, *bpm);

    return 120.0;
}

void KettlewaxAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const double bpm = hostTempo();

    keyboardState.processNextMidiBuffer (midi, 0, n, true);

    workBuffer.setSize (2, n, false, false, true);
    workBuffer.clear();

    voiceEngine.process (workBuffer, midi, n);

    effectChain.process (workBuffer, n, chainParameters.read (bpm));
    outputLimiter.process (workBuffer, n, {});

    // getMagnitude gives 0 for a buffer still marked clear.
    handOff.outputLevelLeft.store (workBuffer.getMagnitude (0, 0, n));
    handOff.outputLevelRight.store (workBuffer.getMagnitude (1, 0, n));

    copyToHostChannels (workBuffer, buffer, n);
}

void KettlewaxAudioProcessor::copyToHostChannels (const juce::AudioBuffer<float>& work,
                                                  juce::AudioBuffer<float>& host,
                                                  int numSamples)
{
    for (int channel = 0; channel < host.getNumChannels(); ++channel)
        host.copyFrom (channel, 0, work, juce::jmin (channel, 1), 0, numSamples);
}

//==============================================================================
double KettlewaxAudioProcessor::getTailLengthSeconds() const { return 4.0; }
bool KettlewaxAudioProcessor::acceptsMidi() const { return true; }
bool KettlewaxAudioProcessor::producesMidi() const { return false; }
bool KettlewaxAudioProcessor::isMidiEffect() const { return false; }

// createEditor is defined beside the editor (ui/EditorFactory.cpp), so the processor's files
// need not know it.
bool KettlewaxAudioProcessor::hasEditor() const { return true; }

int KettlewaxAudioProcessor::getNumPrograms() { return 1; }
int KettlewaxAudioProcessor::getCurrentProgram() { return 0; }
void KettlewaxAudioProcessor::setCurrentProgram (int) {}
const juce::String KettlewaxAudioProcessor::getProgramName (int index)
{
    // Hosts list the one program under the sound's name (the VST3 validator and LV2 preset
    // lists want one); before any preset or sample that is the built-in tone's name.
    if (index != 0)
        return {};

    const auto name = hostState.getPresetName();
    if (name.isNotEmpty() && name != initialPresetName)
        return name;

    const auto sample = sampleStore.getSampleName();
    return sample.isNotEmpty() ? sample : "default";
}
void KettlewaxAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void KettlewaxAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    handOff.presetModified.store (true);

    // JUCE keeps an out-of-range normalised value from a host inside the range, but lets a NaN
    // through. Such a parameter falls back to its default here, synchronously with the host's
    // call and so before the audio thread reads it; the host is not told, it sent no number.
    if (! std::isfinite (newValue))
    {
        if (auto* parameter = parameters.getParameter (parameterID))
        {
            const float fallback = parameter->getDefaultValue();
            static_cast<juce::AudioProcessorParameter&> (*parameter).setValue (fallback);
            parameterValues.raw (parameterID.toRawUTF8()).store (parameter->convertFrom0to1 (fallback));
        }
    }
}

void KettlewaxAudioProcessor::timerCallback() { handlePresetRequests(); }

void KettlewaxAudioProcessor::handlePresetRequests()
{
    const int program = handOff.pendingProgram.exchange (-1);
    if (program >= 0)
    {
        const int count = presetLibrary.getPresetCount();
        if (count > 0)
        {
            const int index = juce::jmin (count - 1, program);
            if (index != presetLibrary.currentPresetIndex.load())
                presetLibrary.loadPresetAt (program, +1);
        }
    }

    const int steps = handOff.pendingPresetStep.exchange (0);
    if (steps != 0)
        presetLibrary.stepPreset (steps);
}

//==============================================================================
HostState::SampleAccess KettlewaxAudioProcessor::sampleAccessForState()
{
    return { [this] { return sampleStore.getLoadedSample(); },
             [this] { return sampleStore.sampleGeneration.load(); },
             [this] (const juce::MemoryBlock& flac, const juce::String& name, EmbeddedPitch pitch)
             { return sampleStore.loadSampleFromMemory (flac, name, pitch); },
             [this] (const juce::File& file) { sampleStore.loadSampleFromFile (file); },
             [this] { return sampleStore.getSamplePath(); },
             [this] (const juce::String& path) { sampleStore.setSamplePath (path); },
             &sampleStore.readQuality,
             [this] { sampleStore.setReadQuality (sampleStore.getReadQuality()); } };
}

bool KettlewaxAudioProcessor::readsInHighQuality() const noexcept
{
    return sampleStore.getReadQuality() == dsp::ReadQuality::high;
}

void KettlewaxAudioProcessor::toggleHighQuality()
{
    // The choice is part of the sound: switching it is a change to save.
    sampleStore.setReadQuality (readsInHighQuality() ? dsp::ReadQuality::linear : dsp::ReadQuality::high);
    handOff.presetModified.store (true);
}

void KettlewaxAudioProcessor::chooseSkin (const juce::String& name)
{
    hostState.setSkin (name);
    ++hostState.skinVersion;
    handOff.presetModified = true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KettlewaxAudioProcessor(); }
