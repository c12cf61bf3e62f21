#include "PluginProcessor.h"
#include "ui/KettlewaxEditor.h"
#include "dsp/DspHelpers.h"

#include <algorithm>
#include <cmath>

KettlewaxAudioProcessor::KettlewaxAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)), parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    for (auto& spec : parameterTable())
        parameters.addParameterListener (spec.id, this);

    installBuiltInTone();
    loadInitialPreset();
    presetModified.store (false);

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
    hostSampleRate = sampleRate;
    workBuffer.setSize (2, samplesPerBlock, false, false, true);

    effectChain.prepare (sampleRate, samplesPerBlock, chainParameters.read (120.0));

    outputLimiter.prepare (sampleRate, samplesPerBlock);

    const juce::ScopedLock sl (sampleLock);
    for (auto& voice : voices)
    {
        voice.envelope.setSampleRate (sampleRate);
        voice.active = false;
    }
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

    const float attack = voiceParameters.attack.load (std::memory_order_relaxed);
    const float decay = voiceParameters.decay.load (std::memory_order_relaxed);
    const float sustain = voiceParameters.sustain.load (std::memory_order_relaxed);
    const float release = voiceParameters.release.load (std::memory_order_relaxed);
    const juce::ADSR::Parameters envelopeSettings { attack * 0.001f, decay * 0.001f, sustain * 0.01f, release * 0.001f };

    workBuffer.setSize (2, n, false, false, true);
    workBuffer.clear();

    {
        const AudioThreadSampleLock sl (*this);

        // Not in a release: new settings would re-derive its rate from the sustain level, not
        // from where the note was let go, and with sustain 0 end it on the spot.
        for (auto& voice : voices)
            if (voice.active && ! voice.released)
                voice.envelope.setParameters (envelopeSettings);

        // Each stretch between events gets the polyphony gain of the voices as they stand after
        // the events before it, so where a host's block boundaries fall changes nothing.
        int position = 0;
        for (const auto metadata : midi)
        {
            const int eventPosition = juce::jlimit (0, n, metadata.samplePosition);
            if (eventPosition > position)
            {
                renderVoices (workBuffer, position, eventPosition - position);
                applyPolyphonyGain (position, eventPosition - position);
                position = eventPosition;
            }
            handleMidiEvent (metadata.getMessage(), position);
        }

        if (position < n)
        {
            renderVoices (workBuffer, position, n - position);
            applyPolyphonyGain (position, n - position);
        }
    }

    effectChain.process (workBuffer, n, chainParameters.read (bpm));
    outputLimiter.process (workBuffer, n, {});

    // getMagnitude gives 0 for a buffer still marked clear.
    outputLevelLeft.store (workBuffer.getMagnitude (0, 0, n));
    outputLevelRight.store (workBuffer.getMagnitude (1, 0, n));

    copyToHostChannels (workBuffer, buffer, n);
}

void KettlewaxAudioProcessor::copyToHostChannels (const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& host, int numSamples)
{
    for (int channel = 0; channel < host.getNumChannels(); ++channel)
        host.copyFrom (channel, 0, work, juce::jmin (channel, 1), 0, numSamples);
}

void KettlewaxAudioProcessor::applyPolyphonyGain (int startSample, int numSamples) noexcept
{
    int held = 0;
    for (auto& voice : voices)
        if (voice.active && voice.note >= 0)
            ++held;

    // A voice that ended inside the stretch still held its note up to the sample where it ended.
    auto* endsBegin = heldVoiceEnds.data();
    auto* endsEnd = endsBegin + numHeldVoiceEnds;
    std::sort (endsBegin, endsEnd);
    held += numHeldVoiceEnds;

    auto targetFor = [] (int count)
    { return 1.0f / std::sqrt ((float) juce::jmax (count, 1)); };
    float target = targetFor (held);
    const float falling = (float) dsp::smoothingCoefficient (0.01, hostSampleRate);
    const float rising = (float) dsp::smoothingCoefficient (0.15, hostSampleRate);

    auto* left = workBuffer.getWritePointer (0, startSample);
    auto* right = workBuffer.getWritePointer (1, startSample);
    auto* nextEnd = endsBegin;

    for (int i = 0; i < numSamples; ++i)
    {
        if (nextEnd != endsEnd && *nextEnd <= i)
        {
            while (nextEnd != endsEnd && *nextEnd <= i)
            {
                --held;
                ++nextEnd;
            }
            target = targetFor (held);
        }

        const float c = polyphonyGain > target ? falling : rising;
        polyphonyGain += (target - polyphonyGain) * c;
        left[i] *= polyphonyGain;
        right[i] *= polyphonyGain;
    }

    numHeldVoiceEnds = 0;
}

//==============================================================================
double KettlewaxAudioProcessor::getTailLengthSeconds() const { return 4.0; }
bool KettlewaxAudioProcessor::acceptsMidi() const { return true; }
bool KettlewaxAudioProcessor::producesMidi() const { return false; }
bool KettlewaxAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KettlewaxAudioProcessor::createEditor() { return new KettlewaxEditor (*this); }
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

    const auto name = getPresetName();
    if (name.isNotEmpty() && name != initialPresetName)
        return name;

    const auto sample = getSampleName();
    return sample.isNotEmpty() ? sample : "default";
}
void KettlewaxAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void KettlewaxAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    presetModified.store (true);

    // JUCE keeps an out-of-range normalised value from a host inside the range, but lets a NaN
    // through. Such a parameter falls back to its default here, synchronously with the host's
    // call and so before the audio thread reads it; the host is not told, it sent no number.
    if (! std::isfinite (newValue))
    {
        if (auto* parameter = parameters.getParameter (parameterID))
        {
            const float fallback = parameter->getDefaultValue();
            static_cast<juce::AudioProcessorParameter&> (*parameter).setValue (fallback);
            rawParameter (parameterID.toRawUTF8()).store (parameter->convertFrom0to1 (fallback));
        }
    }
}

void KettlewaxAudioProcessor::timerCallback()
{
    handlePresetRequests();
}

void KettlewaxAudioProcessor::handlePresetRequests()
{
    const int program = pendingProgram.exchange (-1);
    if (program >= 0)
    {
        const int count = getPresetCount();
        if (count > 0)
        {
            const int index = juce::jmin (count - 1, program);
            if (index != currentPresetIndex.load())
                loadPresetAt (program, +1);
        }
    }

    const int steps = pendingPresetStep.exchange (0);
    if (steps != 0)
        stepPreset (steps);
}

std::atomic<float>& KettlewaxAudioProcessor::rawParameter (const char* id) const
{
    auto* value = parameters.getRawParameterValue (id);
    jassert (value != nullptr);
    return *value;
}

//==============================================================================
#define KETTLEWAX_GUARDED_STRING(Getter, Setter, member)             \
    juce::String KettlewaxAudioProcessor::Getter() const             \
    {                                                                \
        const juce::ScopedLock sl (textLock);                        \
        return member;                                               \
    }                                                                \
    void KettlewaxAudioProcessor::Setter (const juce::String& value) \
    {                                                                \
        const juce::ScopedLock sl (textLock);                        \
        member = value;                                              \
    }

KETTLEWAX_GUARDED_STRING (getPresetName, setPresetName, presetName)
KETTLEWAX_GUARDED_STRING (getPresetFile, setPresetFile, presetFile)
KETTLEWAX_GUARDED_STRING (getSkin, setSkin, skin)
KETTLEWAX_GUARDED_STRING (getSamplePath, setSamplePath, samplePath)

#undef KETTLEWAX_GUARDED_STRING

juce::String KettlewaxAudioProcessor::getSampleName() const
{
    return getLoadedSample()->name;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KettlewaxAudioProcessor();
}
