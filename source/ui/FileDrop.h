#pragma once

#include <juce_core/juce_core.h>

class InstrumentForEditor;

/** Which dragged files the editor takes as a sample, and what taking one does.

    Message thread only. Only audio files are wanted; preset files and folders are not.
*/
namespace FileDrop
{
/** True when the lower-cased extension of the path (the text from its last dot, when that
    dot lies in the file name) is one the instrument can offer as a sample. */
bool isAcceptedAudioFile (const juce::String& path);

/** The first path, in the order given, that names an accepted audio file and is not a
    folder; empty when there is none. */
juce::String firstAcceptedAudioFile (const juce::StringArray& paths);

/** Loads the file as the sample and puts the sample's name into the preset-name display.
    A file that cannot be decoded leaves the sample as it was, so the display then shows
    the current sample's name. */
void loadSampleAndShowName (InstrumentForEditor& instrument, const juce::File& file);
} // namespace FileDrop
