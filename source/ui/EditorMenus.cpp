#include "KettlewaxEditor.h"
#include "PluginProcessor.h"
#include "MainMenu.h"
#include "ZoomMenu.h"
#include "FileDrop.h"
#include "state/ContentFolders.h"
#include "state/FileFormats.h"

// The main menu behind PRESETS, the zoom menu on a right click and the two file dialogs.
// Menus and dialogs are asynchronous: their results come back later on the message thread,
// possibly after the window was closed, hence the safe pointers.

namespace
{
const juce::String sampleFilePatterns { "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a" };
const juce::String presetFilePattern { fileformats::presetFilePattern };
} // namespace

void KettlewaxEditor::showMainMenu()
{
    auto menu = MainMenu::build (audioProcessor.getSkin(), presetMenuFiles, skinNames);

    const auto button = EditorLayout::presetsButton;
    const juce::Rectangle<int> buttonArea { juce::roundToInt ((float) button.x * scale),
                                            juce::roundToInt ((float) button.y * scale),
                                            juce::roundToInt ((float) button.width * scale),
                                            juce::roundToInt ((float) button.height * scale) };

    juce::Component::SafePointer<KettlewaxEditor> editor (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (buttonArea)),
                        [editor] (int resultId)
                        {
                            if (editor != nullptr)
                                editor->handleMainMenuResult (resultId);
                        });
}

void KettlewaxEditor::handleMainMenuResult (int resultId)
{
    MainMenu::Actions actions;

    actions.loadSample = [this]
    {
        chooser = std::make_unique<juce::FileChooser> ("Load sample", juce::File(), sampleFilePatterns, true);

        juce::Component::SafePointer<KettlewaxEditor> editor (this);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [editor] (const juce::FileChooser& dialog)
                              {
                                  if (editor != nullptr)
                                      editor->sampleFileChosen (dialog.getResult());
                              });
    };

    actions.savePreset = [this]
    { showSaveDialog(); };
    actions.openPresetFolder = []
    { userPresetsFolder().revealToUser(); };
    actions.presetLoaded = [this]
    { presetChanged(); };
    actions.skinChosen = [this]
    { reloadSkin(); };
    actions.presetFailed = [] (const juce::File& file)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                              "Load preset",
                                              "The preset could not be loaded from\n" + file.getFullPathName()); };

    MainMenu::handleResult (audioProcessor, resultId, skinNames, chosenPresetIndex, actions);
}

void KettlewaxEditor::sampleFileChosen (const juce::File& chosenFile)
{
    // A cancelled dialog gives no file.
    if (chosenFile == juce::File() || ! chosenFile.existsAsFile())
        return;

    FileDrop::loadSampleAndShowName (audioProcessor, chosenFile);
    resetNameScroll();
    giveAwayKeyboardFocus();
    repaint();
}

//==============================================================================
void KettlewaxEditor::showSaveDialog()
{
    chooser = std::make_unique<juce::FileChooser> ("Save preset", userPresetsFolder().getChildFile (juce::String ("preset") + fileformats::presetExtension), presetFilePattern);

    // canSelectFiles as well: JUCE's own (non-native) save dialog lets nothing be chosen without it.
    juce::Component::SafePointer<KettlewaxEditor> editor (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [editor] (const juce::FileChooser& dialog)
                          {
                              const auto target = dialog.getResult();

                              if (editor != nullptr && target != juce::File())
                                  editor->savePresetTo (target);
                          });
}

void KettlewaxEditor::savePresetTo (const juce::File& file)
{
    const auto saved = MainMenu::savePreset (audioProcessor, file, [] (const juce::File& target)
                                             { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                                       "Save preset",
                                                                                       "The preset could not be saved to\n" + target.getFullPathName()); });
    if (saved)
    {
        resetNameScroll();
        repaint();
    }
}

//==============================================================================
void KettlewaxEditor::showZoomMenu()
{
    juce::Component::SafePointer<KettlewaxEditor> editor (this);
    ZoomMenu::build (scale).showMenuAsync (juce::PopupMenu::Options(),
                                           [editor] (int resultId)
                                           {
                                               if (editor != nullptr)
                                                   editor->handleZoomMenuResult (resultId);
                                           });
}

void KettlewaxEditor::handleZoomMenuResult (int resultId)
{
    const auto factor = ZoomMenu::factorForResult (resultId);

    if (factor > 0.0f)
        applyScale (factor);
}
