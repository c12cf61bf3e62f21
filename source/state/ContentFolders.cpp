#include "ContentFolders.h"
#include "FileFormats.h"

#include <algorithm>
#include <cstring>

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
    std::sort (files.begin(),
               files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareIgnoreCase (b.getFileName()) < 0; });
}

void removeUnreadableNames (juce::Array<juce::File>& files)
{
    files.removeIf ([] (const juce::File& file) { return ! hasReadableName (file); });
}

juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor, const juce::String& pattern)
{
    return contentFolderChildren (folder, whatToLookFor, pattern);
}

bool isSamplesFolder (const juce::File& folder)
{
    return folder.getFileName().equalsIgnoreCase (fileformats::samplesFolderName);
}

juce::uint32 bigEndian32 (const juce::uint8* bytes) noexcept
{
    return ((juce::uint32) bytes[0] << 24) | ((juce::uint32) bytes[1] << 16) | ((juce::uint32) bytes[2] << 8)
           | (juce::uint32) bytes[3];
}

/** A whole PNG (its signature, an IHDR chunk first and every chunk inside the file up to
    IEND) whose header gives a picture no larger than the editor can use. A header is all
    the decoder needs to allocate the picture, so one that claims 100,000 x 100,000 pixels in
    a few bytes is refused here, before anything is decoded. */
bool isUsableSkinPng (const juce::MemoryBlock& file)
{
    static constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    const auto* bytes = static_cast<const juce::uint8*> (file.getData());
    const auto size = file.getSize();

    if (size < sizeof (signature) + 25 || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return false;
    if (bigEndian32 (bytes + 8) != 13 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return false;

    const auto width = bigEndian32 (bytes + 16), height = bigEndian32 (bytes + 20);
    if (width == 0 || height == 0 || width > (juce::uint32) fileformats::maximumSkinWidth
        || height > (juce::uint32) fileformats::maximumSkinHeight)
        return false;

    // A truncated file ends before its IEND chunk.
    for (size_t at = sizeof (signature); at + 12 <= size;)
    {
        const auto length = (size_t) bigEndian32 (bytes + at);
        if (length > size - at - 12)
            return false;
        if (std::memcmp (bytes + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + length;
    }

    return false;
}

juce::Image decodeSkin (const juce::File& file)
{
    const auto size = file.getSize();
    if (size <= 0 || size > fileformats::maximumSkinFileBytes)
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || ! isUsableSkinPng (bytes))
        return {};

    juce::MemoryInputStream in (bytes, false);
    return juce::PNGImageFormat().decodeImage (in);
}
} // namespace

//==============================================================================
bool hasReadableName (const juce::File& file)
{
    // A name that is not UTF-8 (a Latin-1 "Caf\xe9" unpacked from an old archive) keeps its
    // bytes in the String, and JUCE's path functions then misread it: the parent of
    // "Caf\xe9/Warm.ktwx" comes out as "Caf\xe9/W", and isAChildOf climbs such a path until
    // the stack runs out.
    const auto* path = file.getFullPathName().toRawUTF8();
    return juce::CharPointer_UTF8::isValidString (path, (int) std::strlen (path));
}

juce::Array<juce::File> contentFolderChildren (const juce::File& folder, int whatToLookFor, const juce::String& pattern)
{
    auto children = folder.findChildFiles (whatToLookFor, false, pattern);
    removeUnreadableNames (children);
    sortByName (children);
    return children;
}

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

juce::File userSkinsFolder() { return userContentRoot().getChildFile ("Kettlewax Presets").getChildFile ("Skins"); }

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
    for (auto& file : folder.findChildFiles (juce::File::findFiles, true, presetPattern))
        if (hasReadableName (file) && file.getFileNameWithoutExtension().compareIgnoreCase (name) == 0)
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
        if (! file.existsAsFile() || ! hasReadableName (file))
            continue;

        auto image = decodeSkin (file);
        if (image.isValid())
            return image;
    }

    return {};
}

juce::StringArray listSkinNames()
{
    juce::StringArray names;

    for (auto& folder : { userSkinsFolder(), factorySkinsFolder() })
        for (auto& file : contentFolderChildren (folder, juce::File::findFiles, "*.png"))
            names.addIfNotAlreadyThere (file.getFileNameWithoutExtension(), false);

    names.sortNatural();
    return names;
}
