#include "KettlewaxEditor.h"
#include "PluginProcessor.h"

KettlewaxEditor::KettlewaxEditor (KettlewaxAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setSize (700, 540);
}

KettlewaxEditor::~KettlewaxEditor() = default;

void KettlewaxEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171a));
}
