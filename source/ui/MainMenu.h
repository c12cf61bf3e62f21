#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class InstrumentForEditor;

/** The menu behind the PRESETS button: sample and preset actions, every preset on disk, skins.

    Built afresh each time it opens (message thread), from the content folders as they are at
    that moment. A result id means something only together with the preset files and skin
    names collected while building that menu.
*/
namespace MainMenu
{
enum ItemIds
{
    loadSampleId = 1,
    savePresetId = 2,
    openPresetFolderId = 3,
    highQualityId = 5, // ticked while the voices read band-limited; choosing it switches
    firstPresetId = 100, // preset item 100 + i is position i of the preset list
    lastPresetId = 59998,
    defaultSkinId = 59999, // "(Default)": the built-in look
    firstSkinId = 60000 // skin name k of the skin list
};

/** Adds the presets below folder, subfolders (as submenus) before the folder's own files,
    numbering them from nextId in the order of the preset list. "Samples" folders hold
    sounds, not presets, and are skipped; a subfolder with no preset gives no submenu.
    With no menu the presets are only counted and collected. */
void addPresetsToMenu (const juce::File& folder,
                       juce::PopupMenu* menu,
                       int& nextId,
                       juce::Array<juce::File>& presetMenuFiles);

/** The whole menu; fills presetMenuFiles and skinNames with what its ids refer to. highQuality:
    whether the sound reads its sample band-limited (the item's tick). */
juce::PopupMenu build (const juce::String& currentSkin,
                       juce::Array<juce::File>& presetMenuFiles,
                       juce::StringArray& skinNames,
                       bool highQuality = false);

/** What a result does beyond the processor: the dialogs and the editor's refreshes. */
struct Actions
{
    std::function<void()> loadSample; // opens the load-sample dialog
    std::function<void()> savePreset; // opens the save dialog
    std::function<void()> openPresetFolder; // shows the user's preset folder
    std::function<void()> presetLoaded; // after a preset item loaded a preset
    std::function<void()> skinChosen; // after a skin item changed the skin
    /** After a preset item's own file could not be loaded (a later one may have been loaded in
        its place); gets that file, so the user learns why the sound is not the one chosen. */
    std::function<void (const juce::File&)> presetFailed;
};

/** Saves the sound into the file. A save that fails changes nothing and is reported through
    reportFailure, so the user is not left believing the sound was kept. */
bool savePreset (InstrumentForEditor& instrument,
                 const juce::File& file,
                 const std::function<void (const juce::File&)>& reportFailure);

/** Carries out the menu's result; 0 (a dismissed menu) and unknown ids do nothing. */
void handleResult (InstrumentForEditor& instrument,
                   int resultId,
                   const juce::StringArray& skinNames,
                   int& chosenPresetIndex,
                   const Actions& actions);
} // namespace MainMenu
