// Renders the editor exactly as a host window shows it, without a display, so the README's
// picture always shows the current build.

#include "KettlewaxProcessorProbe.h"
#include "ui/KettlewaxEditor.h"

#include <iostream>
#include <memory>

namespace
{
bool writePicture (KettlewaxAudioProcessor& processor, float zoom, const juce::File& file)
{
    // The zoom goes in before the editor is created, so it is already there at construction. The
    // snapshot scale stays 1.0, so a larger picture has to come from the editor's own bounds.
    partsOf (processor).hostState.guiScale.store (zoom);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    // JUCE wants the processor told while the editor still exists, hence before the reset.
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    // FileOutputStream appends to an existing file, so without this a new PNG would land behind
    // the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << file.getFullPathName() << " (" << picture.getWidth() << " x " << picture.getHeight() << ")\n";
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kettlewax_snapshot <output folder>\n";
        return 2;
    }

    // Declared before the processor so that it is destroyed last.
    juce::ScopedJuceInitialiser_GUI juce;

    // An absolute argument replaces the working directory.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    KettlewaxAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    // A failed first picture skips the second.
    const bool ok = writePicture (processor, 1.0f, folder.getChildFile ("editor.png"))
                    && writePicture (processor, 2.0f, folder.getChildFile ("editor@2x.png"));
    return ok ? 0 : 1;
}
