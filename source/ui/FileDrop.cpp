/*
 * Picks the first usable audio file out of dragged paths by its extension, and loads a chosen one
 * under its sample's name.
 */
#include "FileDrop.h"
#include "InstrumentForEditor.h"

#include <array>

namespace FileDrop
{
namespace
{
    // The same extensions the load-sample dialog offers.
    constexpr std::array<const char*, 7> acceptedExtensions {
        ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3", ".m4a"
    };

    juce::String extensionOf (const juce::String& path)
    {
        const auto lastDot = path.lastIndexOfChar ('.');

        // A dot inside a folder name does not count: with / as separator, "/my.loops/kick" has its
        // last separator after the dot and yields an empty text, while "/loops/kick.WAV" yields
        // ".WAV".
        if (lastDot > path.lastIndexOfChar (juce::File::getSeparatorChar()))
            return path.substring (lastDot);

        return {};
    }
} // namespace

bool isAcceptedAudioFile (const juce::String& path)
{
    const auto extension = extensionOf (path).toLowerCase();

    for (auto* accepted : acceptedExtensions)
        if (extension == accepted)
            return true;

    return false;
}

juce::String firstAcceptedAudioFile (const juce::StringArray& paths)
{
    // A folder called "Loops.wav" still is a folder; dropping it must not look accepted.
    for (const auto& path : paths)
        if (isAcceptedAudioFile (path) && ! (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory()))
            return path;

    return {};
}

void loadSampleAndShowName (InstrumentForEditor& instrument, const juce::File& file)
{
    instrument.loadSampleFromFile (file);
    // Runs after the load, since the name is read back from the instrument and not taken from the
    // file.
    instrument.setPresetName (instrument.getSampleName());
}
} // namespace FileDrop
