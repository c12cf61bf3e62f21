#pragma once

#include <juce_core/juce_core.h>

namespace factory
{
/** Writes the whole library below root in the layout of the factory folder:
    "Factory Presets/<Folder>/<Name>.ktwx", the "Skins" pictures (copied from skinsSource when it
    exists) and the manifest. Earlier presets, skins and manifest there are removed first,
    so a preset dropped from the table does not linger. Each preset is made by the
    instrument itself: a processor is given the synthesised sample and the recipe's
    settings, then saves. Message thread; the content roots must already point away from
    the real folders. */
juce::Result writeFactoryLibrary (const juce::File& root, const juce::File& skinsSource);
} // namespace factory
