/*
 * Builds the popup menu and carries out the item picked from it. Item ids tie the two halves
 * together: build numbers presets and skins from fixed starting ids and fills the lists those ids
 * index, and handleResult subtracts the same starting ids to get the position back. Factory
 * presets are numbered before the user's in one running count. Work on the sound goes to the
 * instrument, while dialogs and window refreshes go out through the optional actions.
 */
#include "MainMenu.h"
#include "InstrumentForEditor.h"
#include "state/ContentFolders.h"
#include "state/FileFormats.h"

namespace MainMenu
{
namespace
{
    // Exactly the listing the preset list is scanned with (same entries, same sort), so
    // item firstPresetId + i always names position i of listAllPresets.
    juce::Array<juce::File> childrenInNameOrder (const juce::File& folder, int whatToFind, const juce::String& pattern)
    {
        return contentFolderChildren (folder, whatToFind, pattern);
    }

    void call (const std::function<void()>& action)
    {
        if (action)
            action();
    }
} // namespace

void addPresetsToMenu (const juce::File& folder,
                       juce::PopupMenu* menu,
                       int& nextId,
                       juce::Array<juce::File>& presetMenuFiles)
{
    for (const auto& subfolder : childrenInNameOrder (folder, juce::File::findDirectories, "*"))
    {
        if (subfolder.getFileName().equalsIgnoreCase (fileformats::samplesFolderName))
            continue;

        // Without a menu the recursion still has to run, because presets in subfolders use up ids
        // too.
        if (menu == nullptr)
        {
            addPresetsToMenu (subfolder, nullptr, nextId, presetMenuFiles);
            continue;
        }

        juce::PopupMenu submenu;
        addPresetsToMenu (subfolder, &submenu, nextId, presetMenuFiles);

        if (submenu.getNumItems() > 0)
            menu->addSubMenu (subfolder.getFileName(), submenu);
    }

    for (const auto& preset : childrenInNameOrder (folder, juce::File::findFiles, fileformats::presetFilePattern))
    {
        presetMenuFiles.add (preset);

        if (menu != nullptr)
            menu->addItem (nextId, preset.getFileNameWithoutExtension());

        // Counts up together with presetMenuFiles.add, with or without a menu, so in a list that
        // build has cleared the entry for id n is at n - firstPresetId: with three factory presets
        // at 100 to 102, the first user preset gets 103 and entry 3.
        ++nextId;
    }
}

juce::PopupMenu build (const juce::String& currentSkin,
                       juce::Array<juce::File>& presetMenuFiles,
                       juce::StringArray& skinNames,
                       bool highQuality)
{
    juce::PopupMenu menu;
    menu.addItem (loadSampleId, "Load sample (wav/aif)...");
    menu.addItem (savePresetId, "Save preset...");
    menu.addItem (openPresetFolderId, "Open preset folder");
    menu.addItem (highQualityId, "High quality (band-limited)", true, highQuality);
    menu.addSeparator();

    // Old entries would shift the positions, as the first id must refer to entry 0.
    presetMenuFiles.clear();
    int nextId = firstPresetId;

    const auto factoryFolder = factoryPresetsFolder();

    if (factoryFolder.isDirectory())
    {
        juce::PopupMenu factory;
        addPresetsToMenu (factoryFolder, &factory, nextId, presetMenuFiles);

        if (factory.getNumItems() > 0)
        {
            menu.addSubMenu ("Factory", factory);
            menu.addSeparator();
        }
    }

    addPresetsToMenu (userPresetsFolder(), &menu, nextId, presetMenuFiles);

    skinNames = listSkinNames();

    juce::PopupMenu skins;
    skins.addItem (defaultSkinId, "(Default)", true, currentSkin.isEmpty());

    for (int k = 0; k < skinNames.size(); ++k)
        skins.addItem (firstSkinId + k, skinNames[k], true, skinNames[k] == currentSkin);

    menu.addSeparator();
    menu.addSubMenu ("Skin", skins);
    return menu;
}

bool savePreset (InstrumentForEditor& instrument,
                 const juce::File& file,
                 const std::function<void (const juce::File&)>& reportFailure)
{
    if (instrument.savePresetTo (file))
        return true;

    // The caller learns of the failure from the result even when no callback is set.
    if (reportFailure)
        reportFailure (file);

    return false;
}

void handleResult (InstrumentForEditor& instrument,
                   int resultId,
                   const juce::StringArray& skinNames,
                   int& chosenPresetIndex,
                   const Actions& actions)
{
    if (resultId == loadSampleId)
    {
        call (actions.loadSample);
    }
    else if (resultId == savePresetId)
    {
        call (actions.savePreset);
    }
    else if (resultId == highQualityId)
    {
        instrument.toggleHighQuality();
    }
    else if (resultId == openPresetFolderId)
    {
        call (actions.openPresetFolder);
    }
    else if (resultId >= firstPresetId && resultId <= lastPresetId)
    {
        chosenPresetIndex = resultId - firstPresetId;
        // The list is read before loading, so the chosen file can still be named if the load fails
        // or ends on another preset.
        const auto list = listAllPresets();
        const auto chosenFile = juce::isPositiveAndBelow (chosenPresetIndex, list.size())
                                    ? juce::File (list[chosenPresetIndex])
                                    : juce::File();

        const bool loaded = instrument.loadPresetAt (chosenPresetIndex, +1);

        // Item 105 means index 5. If the instrument ends on index 6 instead, presetFailed gets
        // file 5 and presetLoaded still runs, since another preset is in place.
        if ((! loaded || instrument.currentPresetIndex() != chosenPresetIndex) && actions.presetFailed
            && chosenFile != juce::File())
            actions.presetFailed (chosenFile);

        if (loaded)
            call (actions.presetLoaded);
    }
    else if (resultId >= defaultSkinId)
    {
        juce::String name;

        // Id 59999 skips this and leaves the name empty, which build ticks as "(Default)". Past
        // the list's end the last skin is taken: with two skins, id 60005 gives index 1.
        if (resultId >= firstSkinId && ! skinNames.isEmpty())
            name = skinNames[juce::jmin (resultId - firstSkinId, skinNames.size() - 1)];

        // Choosing the current skin again still counts as a change of the sound.
        instrument.chooseSkin (name);
        call (actions.skinChosen);
    }
}
} // namespace MainMenu
