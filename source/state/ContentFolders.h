#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** Where the instrument finds presets and skins, and the ordered preset list.

    Factory content lives in the all-users application-data folder (on Linux
    /opt/Tallowmere/Kettlewax; when that folder does not exist, the Debian package's
    /usr/share/kettlewax), user content in the documents folder. Two environment
    variables move them, for portable installs and for tests that must not touch the real
    folders:

      KETTLEWAX_FACTORY_ROOT  replaces .../Tallowmere/Kettlewax (holds "Factory Presets", "Skins")
      KETTLEWAX_USER_ROOT     replaces the documents folder (holds "Kettlewax Presets")

    They are read on every call. Everything here is stateless, reads the disk afresh each
    time, and runs on the message thread.
*/

juce::File factoryContentRoot();

/** False for a file or folder whose path is not valid UTF-8: JUCE's path functions misread
    such names, so no listing here offers them. */
bool hasReadableName (const juce::File& file);

/** A folder's direct children of the kind asked for (juce::File::findFiles or
    findDirectories) matching pattern, in case-insensitive name order, without those whose
    names are not valid UTF-8. Every listing of content folders goes through this, so the
    preset menu and the preset list agree on positions. */
juce::Array<juce::File>
    contentFolderChildren (const juce::File& folder, int whatToLookFor, const juce::String& pattern);

/** The all-users folder when it exists, else the packaged one when that exists, else the
    all-users folder (where an installed library would be expected). */
juce::File chooseFactoryContentRoot (const juce::File& allUsersRoot, const juce::File& packagedRoot);
juce::File factoryPresetsFolder();
juce::File factorySkinsFolder();

/** Creates the folder (and any missing parents) on every call. */
juce::File userPresetsFolder();
juce::File userSkinsFolder();

/** Factory presets first, then the user's; the positions are the preset indices. */
juce::StringArray listAllPresets();

/** Appends the presets below folder: subfolders first (depth first, "Samples" skipped),
    then the folder's own files, each level in case-insensitive name order. */
void scanPresetFolder (const juce::File& folder, juce::StringArray& list);

/** The entry scanPresetFolder would list first, or an empty string. */
juce::String findFirstPreset (const juce::File& folder);

/** Any preset below folder whose name (without extension) matches ignoring case. */
juce::String findPresetByName (const juce::File& folder, const juce::String& name);

/** The named skin's picture, the user's before the factory's; an invalid image when the name
    is empty or no folder has a usable file (the caller then uses the built-in look). A file
    is used when it is a whole PNG of at most fileformats::maximumSkinWidth x
    maximumSkinHeight pixels and maximumSkinFileBytes bytes, checked before it is decoded. */
juce::Image loadSkinImage (const juce::String& skinName);

/** The names of all skins, each once, in natural order ("2" before "10"). */
juce::StringArray listSkinNames();
