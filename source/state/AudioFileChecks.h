#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/*  Checks run on an audio file's bytes before JUCE's readers see them (or before a reader's
    audio is read), for the shapes those readers cannot handle safely: a zero sample size that
    they divide by, metadata chunks whose declared size they allocate up front, marker counts
    they loop over, MP3 intensity-stereo frames, and lengths the file cannot hold. Each check
    reads only headers and returns a failed Result that says what is wrong.
*/
namespace audiofilechecks
{
/** For a file starting like WAV (RIFF/RF64) or AIFF (FORM): walks its chunks and refuses
    what the readers would mishandle. Other files pass. */
juce::Result checkContainer (juce::InputStream& stream);

/** Refuses an MP3 stream in which JUCE's decoder would come to a Layer III frame with
    intensity stereo, which it cannot decode without writing past its tables. Follows the
    frames as that decoder does, to where it stops. */
juce::Result checkMp3Frames (const juce::File& file);

/** The number of frames to read from a reader opened on streamBytes bytes: the declared
    length, clamped to the bytes there are for uncompressed formats (a truncated or forged
    WAV/AIFF), or -1 when a compressed stream claims more than its bytes can hold. */
juce::int64 framesToRead (const juce::AudioFormatReader& reader, juce::int64 streamBytes);
} // namespace audiofilechecks
