#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class InstrumentForEditor;

/** The main menu behind PRESETS, the zoom menu on a right click and the two file dialogs.

    Menus and dialogs are asynchronous: their results come back later on the message thread,
    possibly after the window was closed, when they do nothing. What a result means for the
    window the menus tell it through the callbacks. Message thread only.
*/
class EditorMenus
{
public:
    /** What the window does after a menu or dialog changed something. */
    struct Callbacks
    {
        std::function<void()> presetLoaded; // a preset (or the sound behind it) was loaded
        std::function<void()> skinChosen; // the skin changed
        std::function<void()> sampleLoaded; // a chosen sample file was loaded (or refused)
        std::function<void()> presetSaved; // the sound was saved as a preset
        std::function<void (float)> zoomChosen; // the zoom factor picked in the zoom menu
    };

    EditorMenus (InstrumentForEditor&, Callbacks);
    ~EditorMenus();

    /** Opens the main menu below the PRESETS button's area on screen. */
    void showMainMenu (juce::Rectangle<int> buttonScreenArea);
    void showZoomMenu (float currentScale);
    void showSaveDialog();

    /** The save icon: overwrite the current user preset when it has a file whose folder
        still exists, otherwise ask for a file. */
    void saveClicked();

    // Menu and dialog results.
    void handleMainMenuResult (int resultId);
    void handleZoomMenuResult (int resultId);
    void sampleFileChosen (const juce::File& chosenFile);

    /** Saves the sound into the file; when that fails, says so in an alert and changes nothing. */
    void savePresetTo (const juce::File& file);

private:
    InstrumentForEditor& instrument;
    Callbacks callbacks;
    std::unique_ptr<juce::FileChooser> chooser;

    // What the ids of the main menu last built refer to.
    juce::Array<juce::File> presetMenuFiles;
    juce::StringArray skinNames;
    int chosenPresetIndex = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorMenus)
    JUCE_DECLARE_NON_COPYABLE (EditorMenus)
};
