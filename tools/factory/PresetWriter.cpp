/*
 * Turns each recipe into a preset by rendering its sound, packing it as FLAC, loading it into an
 * instrument with the recipe's settings and letting that instrument save itself. The library
 * writer clears the old output, copies the skins, makes the presets in table order and writes the
 * manifest last. Skins must come first, because a preset names its skin only if the picture is
 * already below root. The first failure ends the run and leaves the presets written so far without
 * a manifest.
 */
#include "PresetWriter.h"

#include "FactoryLibrary.h"
#include "Manifest.h"
#include "KettlewaxProcessorProbe.h"
#include "Synthesis.h"
#include "state/FileFormats.h"

#include <cmath>
#include <memory>

namespace factory
{
namespace
{
    // Used both for rendering and for the rate stored in the FLAC data; if the two differed, the
    // samples would play at the wrong pitch.
    constexpr double synthesisRate = 48000.0;

    juce::AudioBuffer<float> synthesise (const PresetRecipe& recipe)
    {
        juce::AudioBuffer<float> buffer (recipe.channels, (int) (recipe.seconds * synthesisRate));
        // A new AudioBuffer holds undefined samples, and several sounds add to what is there, so
        // it must start silent.
        buffer.clear();
        recipe.sound (buffer, synthesisRate, midiToHz (recipe.samplePitch));
        fadeEdges (buffer, synthesisRate);
        // Comes after the fades, so the peak is measured on the samples that are really kept.
        normalisePeak (buffer);
        return buffer;
    }

    // Replaces whatever bytes held. The data is complete only once this has returned, because the
    // writer is deleted on the way out.
    bool encodeFlac (const juce::AudioBuffer<float>& buffer, juce::MemoryBlock& bytes)
    {
        // The writer owns the stream once it exists and completes the bytes when it is deleted.
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                  synthesisRate,
                                  (unsigned int) buffer.getNumChannels(),
                                  fileformats::embeddedFlacBitDepth,
                                  {},
                                  fileformats::embeddedFlacQuality));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    // Takes the value in the parameter's own units, such as semitones, and normalises it, since
    // the host call expects 0 to 1. An id without a parameter is skipped silently.
    void setPlain (KettlewaxAudioProcessor& processor, const char* id, float value)
    {
        if (auto* parameter = partsOf (processor).parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Everything in the effect section off, and the playing switches at rest: each recipe
        then switches on only what it means to use. */
    void applyBaseline (KettlewaxAudioProcessor& processor)
    {
        for (auto* id : ParamIDs::stagePowers)
            setPlain (processor, id, 0.0f);
        for (auto* id : { ParamIDs::mono, ParamIDs::velOn, ParamIDs::infLoop })
            setPlain (processor, id, 0.0f);
        // The section switch stays on while its stages are off, so a recipe only has to power the
        // stages it wants.
        setPlain (processor, ParamIDs::allFx, 1.0f);
    }

    // The entry is filled only after the preset has been saved; on failure it stays as it was
    // passed in.
    juce::Result writePreset (const PresetRecipe& recipe, const juce::File& root, ManifestEntry& entry)
    {
        const auto fail = [&recipe] (const juce::String& why)
        { return juce::Result::fail (juce::String (recipe.name) + ": " + why); };

        if (recipe.seconds > fileformats::maximumEmbeddedSeconds)
            return fail ("the sample is longer than the 30 s that presets embed");

        juce::MemoryBlock flacBytes;
        if (! encodeFlac (synthesise (recipe), flacBytes))
            return fail ("the sample could not be encoded");

        // A new instrument for each recipe keeps settings from leaking from one preset into the
        // next.
        KettlewaxAudioProcessor processor;
        if (! partsOf (processor).sampleStore.loadSampleFromMemory (flacBytes, recipe.sampleName))
            return fail ("the instrument did not accept the sample");

        applyBaseline (processor);
        // Makes each key sound its own pitch: a sample made at note 36 gets +12, so key 48 sounds
        // as note 48. The recipe's settings follow and may replace this or the baseline.
        setPlain (processor, ParamIDs::tune, (float) (48 - recipe.samplePitch));
        for (const auto& setting : recipe.settings)
            setPlain (processor, setting.id, setting.value);

        const auto skins = root.getChildFile ("Skins");
        // A missing picture is no failure; the preset is then saved without a skin name.
        const juce::String skin =
            skins.getChildFile (juce::String (recipe.skin) + ".png").existsAsFile() ? recipe.skin : "";
        partsOf (processor).hostState.setSkin (skin);

        const auto relative =
            juce::String ("Factory Presets/") + recipe.folder + "/" + recipe.name + fileformats::presetExtension;
        const auto file = root.getChildFile (relative);
        if (! file.getParentDirectory().createDirectory() || ! partsOf (processor).presetLibrary.savePresetTo (file))
            return fail ("the preset could not be saved to " + file.getFullPathName());

        // Read back because a recipe setting may have changed the tune, and intendedHz must match
        // what was saved. With samplePitch 60, tune -12 and test note 60, the exponent is 0 and
        // intendedHz equals sampleHz.
        const float tune = partsOf (processor).parameterValues.get (ParamIDs::tune);
        entry.file = relative;
        entry.name = recipe.name;
        entry.folder = recipe.folder;
        entry.sampleName = recipe.sampleName;
        entry.skin = skin;
        entry.samplePitch = recipe.samplePitch;
        entry.sampleHz = midiToHz (recipe.samplePitch);
        entry.sampleSeconds = recipe.seconds;
        entry.tune = tune;
        entry.note = recipe.testNote;
        // A loaded sample sounds at its own pitch on note 48; tune and the note move it from there.
        entry.intendedHz = entry.sampleHz * std::pow (2.0, (recipe.testNote - 48 + (double) tune) / 12.0);
        return juce::Result::ok();
    }
} // namespace

juce::Result writeFactoryLibrary (const juce::File& root, const juce::File& skinsSource)
{
    const auto presets = root.getChildFile ("Factory Presets");
    const auto skins = root.getChildFile ("Skins");
    presets.deleteRecursively();
    // skinsSource must be a different folder, since this one is emptied before the pictures are
    // copied.
    skins.deleteRecursively();
    root.getChildFile (manifestFileName).deleteFile();

    if (! presets.createDirectory() || ! skins.createDirectory())
        return juce::Result::fail ("cannot create the folders below " + root.getFullPathName());

    // Only pictures directly inside the source are taken, not those in its subfolders.
    if (skinsSource.isDirectory())
        for (const auto& png : skinsSource.findChildFiles (juce::File::findFiles, false, "*.png"))
            if (! png.copyFileTo (skins.getChildFile (png.getFileName())))
                return juce::Result::fail ("cannot copy the skin " + png.getFullPathName());

    juce::Array<ManifestEntry> entries;
    for (const auto& recipe : factoryLibrary())
    {
        ManifestEntry entry;
        const auto result = writePreset (recipe, root, entry);
        if (result.failed())
            return result;
        entries.add (entry);
    }

    if (! writeManifest (root.getChildFile (manifestFileName), entries))
        return juce::Result::fail ("cannot write the manifest");

    return juce::Result::ok();
}
} // namespace factory
