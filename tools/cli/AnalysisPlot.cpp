/*
 * Decodes and analyses one audio file, then paints its waveform, loop and start marks into an
 * image in memory and saves that as a PNG. `writePlot` drives it all: it fills one `Facts` from
 * the analysed sample, has `drawLane` paint up to two channels one below the other, and sets the
 * two text lines from `caption` and `legend` underneath. Every part reads the same `Facts`, so
 * marks in both lanes line up and agree with the text. The target file is replaced only after the
 * whole picture has been encoded.
 */
#include "AnalysisPlot.h"

#include "BinaryData.h"

#include "state/SampleAnalysis.h"
#include "state/SampleDecoding.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace analysisplot
{
namespace
{
    constexpr int laneHeight = 180;
    constexpr int captionHeight = 72;
    constexpr int margin = 8;

    namespace colours
    {
        const juce::Colour background { 0xFF101215 };
        const juce::Colour lane { 0xFF181B20 };
        const juce::Colour centreLine { 0xFF2C3038 };
        const juce::Colour wave { 0xFF04CF90 };
        // The leading byte is alpha. At 0x33 and 0x66 the loop and crossfade fills let the lane
        // show through, and the crossfade, painted over the loop, comes out stronger.
        const juce::Colour loop { 0x3350A0FF };
        const juce::Colour loopEdge { 0xFF6FA8FF };
        const juce::Colour crossfade { 0x6650A0FF };
        const juce::Colour start { 0xFFFF9E2C };
        const juce::Colour text { 0xFFE4E8EC };
        const juce::Colour dimText { 0xFFAEB5BD };
    } // namespace colours

    // The typeface is built from the embedded font data on the first call and kept, so the three
    // sizes used here share it and no installed font is needed.
    juce::Font captionFont (float height)
    {
        static const auto typeface =
            juce::Typeface::createSystemTypefaceFor (BinaryData::pixelmix_ttf, (size_t) BinaryData::pixelmix_ttfSize);
        return juce::Font (typeface).withHeight (height);
    }

    struct Facts
    {
        juce::String name;
        // All counted in samples. The crossfade follows the loop: at 48000 Hz a 600-sample loop
        // gets min (240, 150) = 150, and no loop gives 0.
        int length = 0, startOffset = 0, loopStart = 0, loopLength = 0, crossfade = 0;
        double sampleRate = 0.0;
        float pitchHz = 0.0f, gain = 1.0f;
    };

    // Paints back to front: lane, loop, centre line, wave, start mark, label. Moving the loop
    // fills after the wave would tint it. `channel` must exist in `audio`, which must hold at
    // least `facts.length` samples.
    void drawLane (juce::Graphics& g,
                   const juce::AudioBuffer<float>& audio,
                   int channel,
                   juce::Rectangle<int> area,
                   const Facts& facts)
    {
        g.setColour (colours::lane);
        g.fillRect (area);

        // Maps a sample index to an x position in the lane. With x 8, width 1184 and 118400
        // samples, index 59200 lands at 8 + 0.5 * 1184 = 600. The lower bound of 1 avoids dividing
        // by zero.
        const auto xOf = [&] (double sampleIndex)
        { return (float) area.getX() + (float) (sampleIndex / juce::jmax (1, facts.length) * area.getWidth()); };

        if (facts.loopLength > 0)
        {
            const float left = xOf (facts.loopStart), right = xOf (facts.loopStart + facts.loopLength);
            // At least one pixel, so a crossfade too short for the scale still shows. The same
            // width is used inward from both loop edges.
            const float fadeWidth = juce::jmax (1.0f, xOf (facts.loopStart + facts.crossfade) - left);
            g.setColour (colours::loop);
            g.fillRect (juce::Rectangle<float> (left,
                                                (float) area.getY(),
                                                juce::jmax (1.0f, right - left),
                                                (float) area.getHeight()));
            g.setColour (colours::crossfade);
            g.fillRect (juce::Rectangle<float> (left, (float) area.getY(), fadeWidth, (float) area.getHeight()));
            g.fillRect (
                juce::Rectangle<float> (right - fadeWidth, (float) area.getY(), fadeWidth, (float) area.getHeight()));
            g.setColour (colours::loopEdge);
            g.drawVerticalLine ((int) left, (float) area.getY(), (float) area.getBottom());
            g.drawVerticalLine ((int) right, (float) area.getY(), (float) area.getBottom());
        }

        // Full scale stops 2 pixels short of the lane's edges: a 180-pixel lane gives 88 pixels
        // each way.
        const float centre = (float) area.getCentreY(), half = (float) area.getHeight() * 0.5f - 2.0f;
        g.setColour (colours::centreLine);
        g.drawHorizontalLine ((int) centre, (float) area.getX(), (float) area.getRight());

        const float* samples = audio.getReadPointer (channel);
        g.setColour (colours::wave);
        for (int column = 0; column < area.getWidth(); ++column)
        {
            // The product needs 64 bits: column 1183 of a 2,000,000-sample file already gives
            // 2,366,000,000, too much for an int.
            const auto first = (int) ((juce::int64) column * facts.length / area.getWidth());
            // Takes in at least one sample, so a file with fewer samples than columns has no gaps.
            // With 592 samples over 1184 columns, columns 0 and 1 both show sample 0.
            const auto last =
                juce::jmax (first + 1, (int) ((juce::int64) (column + 1) * facts.length / area.getWidth()));
            // A length of 0 or less leaves here before any sample is read.
            if (first >= facts.length)
                break;

            const auto range =
                juce::FloatVectorOperations::findMinAndMax (samples + first, juce::jmin (last, facts.length) - first);
            // Y grows downwards, so the maximum gives the top. Around centre 98, a range of -0.25
            // to 0.5 runs from 98 - 44 = 54 to 98 + 22 = 120. The limits keep peaks beyond full
            // scale inside the lane, and silence still gets a bar one pixel high.
            const float top = centre - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * half;
            const float bottom = centre - juce::jlimit (-1.0f, 1.0f, range.getStart()) * half;
            g.fillRect (
                juce::Rectangle<float> ((float) (area.getX() + column), top, 1.0f, juce::jmax (1.0f, bottom - top)));
        }

        g.setColour (colours::start);
        g.drawVerticalLine ((int) xOf (facts.startOffset), (float) area.getY(), (float) area.getBottom());

        g.setColour (colours::dimText);
        g.setFont (captionFont (8.0f));
        g.drawText (audio.getNumChannels() > 1 ? (channel == 0 ? "L" : "R") : "mono",
                    area.reduced (4),
                    juce::Justification::topLeft);
    }

    juce::String caption (const Facts& facts)
    {
        juce::String text = facts.name + "   ";
        if (facts.pitchHz > 0.0f)
        {
            // MIDI note 69 is A4 at 440 Hz, with 12 notes to the octave. 450 Hz gives 69.39, so
            // the nearest note is 69 and the caption reads A4 +38.9 cents. The check above keeps
            // zero away from the logarithm.
            const double midi = 69.0 + 12.0 * std::log2 ((double) facts.pitchHz / 440.0);
            const int nearest = (int) std::lround (midi);
            const double cents = 100.0 * (midi - nearest);
            text << "pitch " << juce::String (facts.pitchHz, 2)
                 << " Hz = " << juce::MidiMessage::getMidiNoteName (nearest, true, true, 4)
                 << (cents >= 0.0 ? " +" : " ") << juce::String (cents, 1) << " cents";
        }
        else
            text << "no pitch found";

        // The floor makes a gain of 0 read as -200 dB instead of minus infinity.
        const double gainDb = juce::Decibels::gainToDecibels ((double) facts.gain, -200.0);
        text << "   gain " << (gainDb >= 0.0 ? "+" : "") << juce::String (gainDb, 1) << " dB";
        return text;
    }

    juce::String legend (const Facts& facts)
    {
        const auto ms = [&facts] (int samples)
        { return juce::String (1000.0 * samples / facts.sampleRate, 1) + " ms"; };
        juce::String text = juce::String ((double) facts.length / facts.sampleRate, 3) + " s at "
                            + juce::String (facts.sampleRate, 0) + " Hz" + "   start (orange) "
                            + ms (facts.startOffset);
        if (facts.loopLength > 0)
            text << "   loop (blue) " << ms (facts.loopStart) << " + " << ms (facts.loopLength) << ", crossfades "
                 << ms (facts.crossfade);
        else
            text << "   no sustain loop";
        return text;
    }
} // namespace

// The two checks on `audioFile` return a reason without its name, so the caller has to add it;
// failures on the PNG side name the file themselves.
juce::Result writePlot (const juce::File& audioFile, const juce::File& pngFile)
{
    PreparedSample sample;
    // Has to come first: a folder also fails `existsAsFile` and would be reported as missing.
    if (audioFile.isDirectory())
        return juce::Result::fail ("it is a folder, not a file");
    if (! audioFile.existsAsFile())
        return juce::Result::fail ("no such file");

    const auto decoded = sampledecoding::decodeFile (audioFile, sample);
    if (decoded.failed())
        return decoded;
    sampledecoding::analyse (sample);

    Facts facts;
    facts.name = audioFile.getFileNameWithoutExtension();
    // Leaves out the buffer's last sample. The scale, the columns and the duration in the legend
    // all use this shorter length.
    facts.length = sample.buffer.getNumSamples() - 1;
    facts.sampleRate = sample.sampleRate;
    facts.startOffset = findStartOffset (sample.buffer, sample.sampleRate);
    facts.loopStart = sample.loopStart;
    facts.loopLength = sample.loopLength;
    // The loop's ends blend over 5 ms (a quarter of a short loop) into the material around
    // the loop start.
    facts.crossfade = juce::jmin ((int) (sample.sampleRate * 0.005), sample.loopLength / 4);
    facts.pitchHz = sample.pitchHz;
    facts.gain = sample.gain;

    const int lanes = juce::jmin (2, sample.buffer.getNumChannels());
    // Two lanes make 8 + 2 * 188 + 72 = 456 pixels, one lane 268.
    const int height = margin + lanes * (laneHeight + margin) + captionHeight;
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    {
        // The block ends the graphics context before the image is encoded.
        juce::Graphics g (image);
        g.fillAll (colours::background);

        for (int lane = 0; lane < lanes; ++lane)
            drawLane (g,
                      sample.buffer,
                      lane,
                      { margin, margin + lane * (laneHeight + margin), width - 2 * margin, laneHeight },
                      facts);

        const juce::Rectangle<int> captionArea (margin,
                                                height - captionHeight,
                                                width - 2 * margin,
                                                captionHeight - margin);
        g.setColour (colours::text);
        g.setFont (captionFont (24.0f));
        g.drawText (caption (facts), captionArea.withHeight (36), juce::Justification::centredLeft);
        g.setColour (colours::dimText);
        g.setFont (captionFont (16.0f));
        g.drawText (legend (facts), captionArea.withTrimmedTop (38), juce::Justification::centredLeft);
    }

    if (pngFile.isDirectory())
        return juce::Result::fail ("'" + pngFile.getFullPathName() + "' is a folder");

    // Sits beside the target and is deleted by its destructor, so each early return below cleans
    // up after itself.
    juce::TemporaryFile temporary (pngFile, juce::TemporaryFile::useHiddenFile);
    {
        // The block closes the stream before the temporary file is moved over the target.
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        // The stream buffers, so a full disk may show only at the flush; the status is therefore
        // read after it.
        if (stream.failedToOpen() || ! png.writeImageToStream (image, stream)
            || (stream.flush(), stream.getStatus().failed()))
            return juce::Result::fail ("cannot write '" + pngFile.getFullPathName() + "'");
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write '" + pngFile.getFullPathName() + "'");
    return juce::Result::ok();
}
} // namespace analysisplot
