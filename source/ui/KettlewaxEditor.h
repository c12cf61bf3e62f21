#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KettlewaxAudioProcessor;

/** The instrument's window: a 700 x 540 bitmap-drawn panel, zoomable. */
class KettlewaxEditor : public juce::AudioProcessorEditor
{
public:
    explicit KettlewaxEditor (KettlewaxAudioProcessor&);
    ~KettlewaxEditor() override;

    void paint (juce::Graphics&) override;

private:
    KettlewaxAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KettlewaxEditor)
};
