#include "PresetLibrary.h"
#include "ContentFolders.h"
#include "FileFormats.h"
#include "OutsideXml.h"
#include "StateChecks.h"
#include "StateKeys.h"
#include "Parameters.h"

namespace
{
const juce::String defaultPresetName { "Bass - 303 Squenk" };

// Presets come from anywhere (a download, a forum): parsed with the guarded parser, and a
// preset that throws on the way in is one that could not be loaded.
juce::ValueTree readPresetTree (const juce::File& file)
{
    if (auto xml = outsidexml::parseFile (file))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

juce::String presetSkin (const juce::ValueTree& tree)
{
    return statechecks::plainSkinName (
        statechecks::boundedText (tree, statekeys::skin, fileformats::maximumNameLength));
}

int wrapIndex (int index, int count) noexcept { return ((index % count) + count) % count; }

/** Where the sample of a preset is kept beside it. An existing file of the same name is
    reused only when it holds the same sound; otherwise the copy gets a fresh name, so
    the preset never ends up pointing at someone else's sample. Returns the file that holds
    the copy, or File() when none could be made. */
juce::File copyIntoSamplesFolder (const juce::File& source, const juce::File& presetFile)
{
    auto folder = presetFile.getParentDirectory().getChildFile (fileformats::samplesFolderName);
    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};

    const auto stem = source.getFileNameWithoutExtension();
    const auto extension = source.getFileExtension();

    for (int attempt = 1; attempt < 1000; ++attempt)
    {
        const auto candidate = folder.getChildFile (
            attempt == 1 ? source.getFileName() : stem + " (" + juce::String (attempt) + ")" + extension);
        if (! candidate.exists())
            return source.copyFileTo (candidate) ? candidate : juce::File();

        if (candidate.existsAsFile() && candidate.hasIdenticalContentTo (source))
            return candidate;
    }

    return {};
}
} // namespace

//==============================================================================
PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& parameterTree,
                              const ParameterValues& values,
                              HostState& sharedState)
    : parameters (parameterTree), parameterValues (values), hostState (sharedState)
{
}

void PresetLibrary::applyPresetParameters (const juce::ValueTree& tree)
{
    for (auto* base : parameters.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;

        const auto& id = parameter->paramID;
        const auto& range = parameter->getNormalisableRange();
        const auto child = tree.getChildWithProperty (statekeys::id, id);

        const float v = child.isValid()
                            ? statechecks::parameterValue (*parameter, child.getProperty (statekeys::value, 0.0))
                            : range.snapToLegalValue (
                                range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())));

        const float plain = range.snapToLegalValue (
            range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (v)))));

        // The raw value first: the tree's own listener then sees no change and stays quiet,
        // so a preset load does not mark the sound as modified.
        if (auto* raw = parameterValues.find (id))
            raw->store (plain);

        parameter->setValue (range.convertTo0to1 (range.snapToLegalValue (plain)));

        auto live = parameters.state.getChildWithProperty (statekeys::id, id);
        if (live.isValid())
            live.setProperty (statekeys::value, (double) plain, nullptr);
    }

    parameters.processor.updateHostDisplay();
}

bool PresetLibrary::loadPresetFile (const juce::File& file, bool isFactory)
{
    juce::ValueTree tree;
    try
    {
        tree = readPresetTree (file);
    }
    catch (...)
    {
        return false;
    }

    if (! tree.isValid())
        return false;

    try
    {
        applyPresetParameters (tree);
        hostState.restoreQuality (tree);

        hostState.setSkin (presetSkin (tree));
        ++hostState.skinVersion;

        hostState.setPresetName (file.getFileNameWithoutExtension());
        hostState.setPresetFile (isFactory ? juce::String() : file.getFullPathName());

        hostState.restoreSampleFromTree (tree, file.getParentDirectory());
    }
    catch (...) // the parameters are applied by now; the sample stays as it was
    {
    }
    hostState.prepareSampleForQuality();

    hostState.presetModified.store (false);
    return true;
}

bool PresetLibrary::loadPresetAt (int index, int direction)
{
    const auto list = listAllPresets();
    const int count = list.size();
    if (count == 0)
        return false;

    const auto factory = factoryPresetsFolder();
    int i = juce::jlimit (0, count - 1, index);

    for (int tries = 0; tries < count; ++tries)
    {
        const juce::File file (list[i]);
        if (loadPresetFile (file, file.isAChildOf (factory)))
        {
            currentPresetIndex.store (i);
            return true;
        }

        i = direction >= 0 ? (i + 1) % count : (i - 1 + count) % count;
    }

    return false;
}

bool PresetLibrary::stepPreset (int count)
{
    const int size = listAllPresets().size();
    if (size == 0)
        return false;

    const int current = currentPresetIndex.load();
    int target = 0;

    if (current >= 0)
        target = wrapIndex (current + count, size);
    else
        target = count >= 0 ? wrapIndex (count - 1, size) : wrapIndex (count, size);

    return loadPresetAt (target, count < 0 ? -1 : +1);
}

int PresetLibrary::getPresetCount() const { return listAllPresets().size(); }

void PresetLibrary::loadInitialPreset()
{
    const auto factory = factoryPresetsFolder();

    juce::String path = findPresetByName (factory, defaultPresetName);
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        path = findFirstPreset (factory);

    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return;

    const juce::File file (path);
    juce::ValueTree tree;
    try
    {
        tree = readPresetTree (file);
    }
    catch (...)
    {
        return;
    }

    if (! tree.isValid())
        return;

    applyPresetParameters (tree);
    try
    {
        hostState.restoreSampleFromTree (tree, file.getParentDirectory());
    }
    catch (...) // the built-in tone stays
    {
    }

    hostState.setSkin (presetSkin (tree));
    ++hostState.skinVersion;

    hostState.setPresetName (file.getFileNameWithoutExtension());
    currentPresetIndex.store (listAllPresets().indexOf (path));
    hostState.setPresetFile ({});
}

//==============================================================================
bool PresetLibrary::savePresetTo (const juce::File& file)
{
    auto tree = parameters.copyState();
    HostState::orderParametersAsDeclared (tree);

    const auto bend = tree.getChildWithProperty (statekeys::id, juce::String (ParamIDs::pbend));
    if (bend.isValid())
        tree.removeChild (bend, nullptr);

    const auto sourcePath = hostState.getSamplePath();
    tree.setProperty (statekeys::samplePath, sourcePath, nullptr);
    tree.setProperty (statekeys::presetName, file.getFileNameWithoutExtension(), nullptr);
    tree.setProperty (statekeys::skin, hostState.getSkin(), nullptr);
    hostState.writeQuality (tree);

    hostState.embedSampleInTree (tree);

    if (! tree.hasProperty (statekeys::sampleDataEnc) && sourcePath.isNotEmpty()
        && juce::File::isAbsolutePath (sourcePath))
    {
        const juce::File source (sourcePath);
        if (source.existsAsFile())
        {
            const auto copy = copyIntoSamplesFolder (source, file);
            if (copy != juce::File())
                tree.setProperty (statekeys::sampleRel,
                                  juce::String (fileformats::samplesFolderName) + "/" + copy.getFileName(),
                                  nullptr);
        }
    }

    auto xml = tree.createXml();
    if (xml == nullptr)
        return false;

    // writeTo goes through a temporary file beside the target and moves it over the target
    // only when all was written, so a failed save leaves the previous file whole.
    if (! xml->writeTo (file))
        return false;

    hostState.setPresetName (file.getFileNameWithoutExtension());
    hostState.setPresetFile (file.getFullPathName());
    hostState.presetModified.store (false);
    return true;
}
