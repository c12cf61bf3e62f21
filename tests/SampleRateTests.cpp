#include "support/StaggeredNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Whatever rate a host sets, the instrument returns from every block with finite output; a new
// rate, once prepared, sounds exactly as a fresh instance prepared at it.
namespace
{
constexpr int blockSize = 512;
constexpr int numBlocks = 12;

/** Three notes in the first block, let go in the seventh: counted in samples, not seconds, so
    the render takes the same work at 1 Hz as at 3 MHz. */
juce::AudioBuffer<float> renderNotes (KettlewaxAudioProcessor& processor, double rate)
{
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> out (2, numBlocks * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        for (int k = 0; k < 3; ++k)
        {
            const int key = 48 + 7 * k;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 150 * k);
            if (b == 6)
                midi.addEvent (juce::MidiMessage::noteOff (1, key), 40 * k);
        }

        block.clear();
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }
    return out;
}

/** The ways the instrument is set up for the rate-change cases. */
enum class Setup
{
    effectsOff,
    effectsOn,
    monoGlideBend, // one gliding voice, a bend, a closed cutoff and the preamp driven, effects on
    highMonoGlideBend // the same in the High quality
};

const char* nameOf (Setup setup)
{
    switch (setup)
    {
        case Setup::effectsOff:
            return "effects off";
        case Setup::effectsOn:
            return "effects on";
        case Setup::monoGlideBend:
            return "mono, glide, bend, closed cutoff";
        case Setup::highMonoGlideBend:
            return "High, mono, glide, bend, closed cutoff";
    }
    return "";
}

void configure (KettlewaxAudioProcessor& processor, Setup setup)
{
    staggered::configure (processor, setup != Setup::effectsOff);
    if (setup == Setup::highMonoGlideBend)
        partsOf (processor).sampleStore.setReadQuality (dsp::ReadQuality::high);
    if (setup == Setup::monoGlideBend || setup == Setup::highMonoGlideBend)
        for (const auto& [id, value] : { std::pair { ParamIDs::mono, 1.0f },
                                         { ParamIDs::glide, 300.0f },
                                         { ParamIDs::pbend, 3.5f },
                                         { ParamIDs::cutoff, 35.0f },
                                         { ParamIDs::master, 90.0f } })
        {
            auto* parameter = partsOf (processor).parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (SampleRates, EveryRateAHostCanSetReturnsFiniteOutput)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        double rate;
        bool plays; // false: silent, the rate being outside what the instrument plays at
    };

    const Case cases[] = {
        // What a plug-in validator tries.
        { 22050.0, true },
        { 32000.0, true },
        { 44100.0, true },
        { 48000.0, true },
        { 88200.0, true },
        { 96000.0, true },
        { 192000.0, true },
        { 384000.0, true },
        { 1234.5678, false },
        { 12345.678, true },
        { 123456.78, true },
        { 1234567.8, false },
        // The edges of the range, and past them.
        { 8000.0, true },
        { 7999.0, false },
        { 384001.0, false },
        { 0.0, false },
        { 1.0, false },
        { 1567.0, false },
        { 3.0e6, false },
        { -44100.0, false },
        { nan, false },
        { infinity, false },
    };

    for (const auto quality : { dsp::ReadQuality::linear, dsp::ReadQuality::high })
        for (const auto& [rate, plays] : cases)
        {
            KettlewaxAudioProcessor processor;
            staggered::configure (processor, true);
            partsOf (processor).sampleStore.setReadQuality (quality);
            const auto out = renderNotes (processor, rate);

            const auto screen = staggered::screen (out);
            const char* read = quality == dsp::ReadQuality::high ? " (High)" : "";
            EXPECT_EQ (screen.nonFinite, 0) << rate << " Hz" << read;
            if (plays)
                EXPECT_GT (screen.peak, 0.01f) << rate << " Hz" << read << ": the notes must sound";
            else
                EXPECT_EQ (screen.peak, 0.0f) << rate << " Hz" << read;
            EXPECT_LE (screen.peak, 0.98f) << rate << " Hz" << read;
        }
}

TEST (SampleRates, ARateChangeSoundsAsAFreshInstanceAtTheNewRate)
{
    struct Step
    {
        double rate;
        int blockSize;
    };

    struct Case
    {
        std::vector<Step> steps; // prepared and played in turn; the last is compared
    };

    const Case cases[] = {
        { { { 8000.0, 512 }, { 192000.0, 512 }, { 8000.0, 512 } } },
        { { { 22050.0, 256 }, { 384000.0, 1024 }, { 22050.0, 64 } } },
        { { { 44100.0, 512 }, { 8000.0, 512 } } },
        { { { 32000.0, 512 }, { 44100.0, 512 } } },
        { { { 44100.0, 512 }, { 48000.0, 480 } } },
        { { { 48000.0, 512 }, { 48000.0, 512 } } },
        // From rates the instrument does not play at back to one it does.
        { { { 0.0, 512 }, { 44100.0, 512 } } },
        { { { 3.0e6, 512 }, { 1234.5678, 512 }, { 48000.0, 512 } } },
    };

    for (auto setup : { Setup::effectsOff, Setup::effectsOn, Setup::monoGlideBend, Setup::highMonoGlideBend })
        for (const auto& [steps] : cases)
        {
            juce::String path;
            KettlewaxAudioProcessor processor;
            configure (processor, setup);
            juce::AudioBuffer<float> last;
            for (const auto& step : steps)
            {
                // Half a second: the notes are still sounding when the next rate comes.
                last = staggered::render (processor, step.rate, step.blockSize, 0.5);
                path << (path.isEmpty() ? "" : " -> ") << step.rate << " Hz";
            }

            KettlewaxAudioProcessor fresh;
            configure (fresh, setup);
            const auto expected = staggered::render (fresh, steps.back().rate, steps.back().blockSize, 0.5);

            EXPECT_TRUE (sameBits (last, expected)) << path << ", " << nameOf (setup) << ": differs by "
                                                    << staggered::worstDifferenceDb (last, expected) << " dBFS";
        }
}
