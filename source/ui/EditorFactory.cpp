#include "KettlewaxEditor.h"
#include "PluginProcessor.h"

// The processor's one link to its editor lives here, beside the editor, so that nothing on the
// processor's side includes the editor.
juce::AudioProcessorEditor* KettlewaxAudioProcessor::createEditor() { return new KettlewaxEditor (*this, *this); }
