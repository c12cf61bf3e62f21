#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/*  A small reader for sound-font (RIFF "sfbk") files: the sample headers and which samples the
    melodic presets play. Enough for a pitch evaluation, nothing more: no modulators, no
    generators but the instrument and sample links, the root-key override and the tuning.
*/
namespace soundfont
{
struct Sample
{
    juce::String name;
    juce::AudioBuffer<float> audio; // one channel, or two for a left/right pair
    double sampleRate = 0.0;
    double rootMidi = 0.0; // the root key its zones name, less their tuning, in semitones
    int loopStart = 0, loopEnd = 0; // relative to the sample's first frame; equal when none
};

struct Font
{
    std::vector<Sample> samples; // each melodic sample once; the right half of a pair is folded in
    int skippedDrums = 0; // samples only bank 128 plays
    int skippedUnpitched = 0; // root key 255 or out of the MIDI range
    int skippedAmbiguous = 0; // zones that play it name roots more than 10 cents apart
};

/** Reads the font; false (and font untouched) when the file is not a readable sound font. */
bool read (const juce::File& file, Font& font);
} // namespace soundfont
