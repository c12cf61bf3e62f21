#pragma once

#include <juce_core/juce_core.h>

/*  `kettlewax analyse --plot`: a picture of what the instrument makes of a sample. The
    waveform of each channel (the first two) as it will play, after normalisation, min and max
    per pixel column; the start offset; the sustain loop and its crossfades; and a caption with
    the detected pitch, the nearest note, the cents off it and the normalisation gain. Drawn
    with JUCE's software renderer and the instrument's own pixel font, so it needs no display.
*/
namespace analysisplot
{
constexpr int width = 1200;

/** Decodes and analyses the audio file as the instrument does and writes the PNG through
    a temporary file, so a failure leaves no picture behind. */
juce::Result writePlot (const juce::File& audioFile, const juce::File& pngFile);
} // namespace analysisplot
