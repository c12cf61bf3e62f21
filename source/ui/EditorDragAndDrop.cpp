#include "KettlewaxEditor.h"
#include "PluginProcessor.h"
#include "FileDrop.h"

// Sample files dragged onto the window load as if chosen in the load-sample dialog. The whole
// window is one drop zone; JUCE asks isInterestedInFileDrag before any of the others.

bool KettlewaxEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return FileDrop::firstAcceptedAudioFile (files).isNotEmpty();
}

void KettlewaxEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    view.dragHover = true;
    repaint();
}

void KettlewaxEditor::fileDragExit (const juce::StringArray&)
{
    view.dragHover = false;
    repaint();
}

void KettlewaxEditor::filesDropped (const juce::StringArray& files, int, int)
{
    view.dragHover = false;

    const auto path = FileDrop::firstAcceptedAudioFile (files);

    if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
    {
        // Decoding runs right here, so the window shows the result on its next paint.
        FileDrop::loadSampleAndShowName (audioProcessor, juce::File (path));
        view.resetNameScroll();
        giveAwayKeyboardFocus();
    }

    repaint();
}
