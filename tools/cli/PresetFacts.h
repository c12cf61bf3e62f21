#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

/*  What a preset file holds, read without installing it: its tree, checked the way the
    instrument reads it, and where its sample would come from.
*/
namespace presetfacts
{
/** Reads the preset's XML into a tree; fails with the reason when the file is missing,
    too large, not XML (read by the instrument's guarded
    parser) or not a preset. */
juce::Result readPresetTree (const juce::File& file, juce::ValueTree& tree);

struct SampleFacts
{
    juce::String source; // "embedded", "file", "samplesFolder", "missing" or "none"
    juce::String name;
    juce::File file; // for "file" and "samplesFolder"
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0; // playable samples
    juce::MemoryBlock flac; // the embedded FLAC data (when source is "embedded")

    bool embedded() const { return source == "embedded"; }
    double seconds() const { return sampleRate > 0.0 ? (double) length / sampleRate : 0.0; }
};

/** Follows the order the instrument uses: embedded data, the stored path, then the file
    beside the preset in its "Samples" folder. Reads only headers. */
SampleFacts describeSample (const juce::ValueTree& tree, const juce::File& presetFolder);

/** What the instrument quietly mends when it loads the tree: parameters it does not know,
    parameters the tree leaves out (they take their defaults) and values outside a
    parameter's range or not numbers (clamped, or the default). One line each. */
juce::StringArray parameterWarnings (const juce::ValueTree& tree, const juce::AudioProcessor& processor);

/** The facts as JSON properties (source, embedded, name, path, channels, sampleRate,
    length, seconds). */
void addTo (juce::DynamicObject& object, const SampleFacts& facts);
} // namespace presetfacts
