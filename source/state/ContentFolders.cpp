/*
 * Derives the factory and user folders from their roots and finds presets and skins inside them.
 * The two preset walks, one that lists everything and one that stops at the first hit, share the
 * same sorting and folder-skipping helpers, so the first hit is also the first list entry.
 * Positions in the full list serve as preset indices, so a change to the sort or to the walk order
 * renumbers presets.
 */
#include "ContentFolders.h"
#include "FileFormats.h"

#include <algorithm>

// Where the Debian package puts the factory library (Debian keeps packages out of /opt).
#ifndef KETTLEWAX_PACKAGED_FACTORY_ROOT
    #define KETTLEWAX_PACKAGED_FACTORY_ROOT "/usr/share/kettlewax"
#endif

namespace
{
const juce::String presetPattern { fileformats::presetFilePattern };

// Returns an empty File when the variable is unset or holds only blanks; callers test for that to
// fall back to the standard location.
juce::File folderFromEnvironment (const char* variable)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {}).trim();
    if (value.isEmpty())
        return {};

    // File wants absolute paths; a relative root is taken from the working folder.
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    return juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

juce::File userContentRoot()
{
    auto redirected = folderFromEnvironment ("KETTLEWAX_USER_ROOT");
    if (redirected != juce::File())
        return redirected;

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void sortByName (juce::Array<juce::File>& files)
{
    // The order in which a folder is read differs between systems, so it is fixed here. Ignoring
    // case puts "apad.ktwx" before "Bass.ktwx", which a plain character comparison would reverse.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareIgnoreCase (b.getFileName()) < 0; });
}

juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor, const juce::String& pattern)
{
    // Not recursive: callers descend by themselves, which lets them put subfolders before files
    // and skip folders.
    auto children = folder.findChildFiles (whatToLookFor, false, pattern);
    sortByName (children);
    return children;
}

bool isSamplesFolder (const juce::File& folder)
{
    return folder.getFileName().equalsIgnoreCase (fileformats::samplesFolderName);
}
} // namespace

//==============================================================================
juce::File chooseFactoryContentRoot (const juce::File& allUsersRoot, const juce::File& packagedRoot)
{
    // Existence alone decides: an all-users folder that is there but empty still wins over the
    // packaged one.
    if (! allUsersRoot.isDirectory() && packagedRoot != juce::File() && packagedRoot.isDirectory())
        return packagedRoot;

    return allUsersRoot;
}

juce::File factoryContentRoot()
{
    // A redirected root is returned even if it does not exist, and bypasses the packaged fallback.
    auto redirected = folderFromEnvironment ("KETTLEWAX_FACTORY_ROOT");
    if (redirected != juce::File())
        return redirected;

    const auto allUsers = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                              .getChildFile ("Tallowmere")
                              .getChildFile ("Kettlewax");
#if JUCE_LINUX
    return chooseFactoryContentRoot (allUsers, juce::File (KETTLEWAX_PACKAGED_FACTORY_ROOT));
#else
    return allUsers;
#endif
}

juce::File factoryPresetsFolder() { return factoryContentRoot().getChildFile ("Factory Presets"); }

// Skins sit beside "Factory Presets", hence the step up to the parent.
juce::File factorySkinsFolder() { return factoryPresetsFolder().getParentDirectory().getChildFile ("Skins"); }

juce::File userPresetsFolder()
{
    auto folder = userContentRoot().getChildFile ("Kettlewax Presets");
    // The result is not checked: if creation fails the path is still returned, and a scan of it
    // finds nothing.
    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

// Only builds the path, without creating the folder.
juce::File userSkinsFolder()
{
    return userContentRoot().getChildFile ("Kettlewax Presets").getChildFile ("Skins");
}

//==============================================================================
void scanPresetFolder (const juce::File& folder, juce::StringArray& list)
{
    // With a/y.ktwx, B/x.ktwx and c.ktwx below folder, the list gains y, x, then c.
    for (auto& sub : sortedChildren (folder, juce::File::findDirectories, "*"))
        if (! isSamplesFolder (sub))
            scanPresetFolder (sub, list);

    for (auto& file : sortedChildren (folder, juce::File::findFiles, presetPattern))
        list.add (file.getFullPathName());
}

juce::StringArray listAllPresets()
{
    juce::StringArray list;

    const auto factory = factoryPresetsFolder();
    if (factory.isDirectory())
        scanPresetFolder (factory, list);

    // User presets are numbered on from the factory ones: after three factory presets, the first
    // user preset has index 3.
    scanPresetFolder (userPresetsFolder(), list);
    return list;
}

juce::String findFirstPreset (const juce::File& folder)
{
    for (auto& sub : sortedChildren (folder, juce::File::findDirectories, "*"))
    {
        if (isSamplesFolder (sub))
            continue;

        // A subfolder without presets at any depth gives an empty string, and the search moves on
        // to its next sibling.
        const auto found = findFirstPreset (sub);
        if (found.isNotEmpty() && juce::File (found).existsAsFile())
            return found;
    }

    const auto own = sortedChildren (folder, juce::File::findFiles, presetPattern);
    return own.isEmpty() ? juce::String() : own.getFirst().getFullPathName();
}

juce::String findPresetByName (const juce::File& folder, const juce::String& name)
{
    // Recursive and unsorted: when several folders hold the same name, the first one the disk
    // search yields is returned.
    for (auto& file : folder.findChildFiles (juce::File::findFiles, true, presetPattern))
        if (file.getFileNameWithoutExtension().compareIgnoreCase (name) == 0)
            return file.getFullPathName();

    return {};
}

//==============================================================================
juce::Image loadSkinImage (const juce::String& skinName)
{
    // A skin is a file directly inside a skins folder. The name comes from presets and saved
    // states, so a name that would reach into another folder is not a skin at all.
    if (skinName.isEmpty() || skinName.containsAnyOf ("/\\") || skinName == "." || skinName == "..")
        return {};

    for (auto& folder : { userSkinsFolder(), factorySkinsFolder() })
    {
        const auto file = folder.getChildFile (skinName + ".png");
        if (! file.existsAsFile())
            continue;

        auto image = juce::ImageFileFormat::loadFrom (file);
        // A user file that does not decode falls through to the factory skin of the same name.
        if (image.isValid())
            return image;
    }

    return {};
}

juce::StringArray listSkinNames()
{
    juce::StringArray names;

    // Names are compared with case, so "Dark" and "dark" both stay in the list.
    for (auto& folder : { userSkinsFolder(), factorySkinsFolder() })
        for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.png"))
            names.addIfNotAlreadyThere (file.getFileNameWithoutExtension(), false);

    names.sortNatural();
    return names;
}
