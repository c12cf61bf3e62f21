#include "state/SampleAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>

// Pins the loop builder's exact output (start, length and every bit of the loop buffer) for a
// table of fixed signals, so that restructuring the builder cannot change a single sample. The
// pitch is handed in rather than detected, so these figures depend on the loop builder alone.
// The figures were recorded on this toolchain; a different libm may move the input's last bits.

namespace
{
using Signal = std::function<float (int channel, int index)>;

/** A buffer shaped like the loader's: the playable samples plus one trailing zero. */
juce::AudioBuffer<float> makeSample (int channels, int playable, const Signal& signal)
{
    juce::AudioBuffer<float> buffer (channels, playable + 1);
    buffer.clear();
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < playable; ++i)
            buffer.setSample (channel, i, signal (channel, i));
    return buffer;
}

/** Uniform in [-1, 1), from a hash of (seed, channel, index): no generator state to share. */
float noiseAt (std::uint64_t seed, int channel, int index)
{
    constexpr std::uint64_t golden = 0x9e3779b97f4a7c15u, mixA = 0xbf58476d1ce4e5b9u, mixB = 0x94d049bb133111ebu;
    std::uint64_t z =
        seed * golden + (std::uint64_t) (std::uint32_t) channel * mixA + (std::uint64_t) (std::uint32_t) index;
    z = (z ^ (z >> 30)) * mixA;
    z = (z ^ (z >> 27)) * mixB;
    z ^= z >> 31;
    return (float) ((double) (z >> 40) / (double) (1u << 23)) - 1.0f;
}

/** Three harmonics with a slow vibrato of `cents` and a little noise, differing per channel. */
Signal tone (double hz, double rate, double vibratoCents, float noiseLevel, std::uint64_t seed)
{
    return [=] (int channel, int i)
    {
        const double t = i / rate;
        const double depth = std::pow (2.0, vibratoCents / 1200.0) - 1.0;
        const double phase = juce::MathConstants<double>::twoPi * hz
                             * (t
                                + depth * (1.0 - std::cos (juce::MathConstants<double>::twoPi * 5.0 * t))
                                      / (juce::MathConstants<double>::twoPi * 5.0));
        const double harmonics =
            std::sin (phase) + 0.4 * std::sin (2.0 * phase + 0.3 + 0.2 * channel) + 0.2 * std::sin (3.0 * phase + 1.1);
        return (float) ((channel == 0 ? 0.3 : 0.22) * harmonics) + noiseLevel * noiseAt (seed, channel, i);
    };
}

Signal noiseOnly (float level, std::uint64_t seed)
{
    return [=] (int channel, int i) { return level * noiseAt (seed, channel, i); };
}

/** FNV-1a over the channel count, the sample count and every sample's bit pattern. */
std::uint64_t bitHash (const juce::AudioBuffer<float>& buffer)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    auto add = [&hash] (std::uint32_t word)
    {
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (word >> (8 * byte)) & 0xffu;
            hash *= (std::uint64_t) 0x100000001b3u;
        }
    };

    add ((std::uint32_t) buffer.getNumChannels());
    add ((std::uint32_t) buffer.getNumSamples());
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* data = buffer.getReadPointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, data + i, sizeof (bits));
            add (bits);
        }
    }
    return hash;
}
} // namespace

//==============================================================================
struct PinnedLoop
{
    const char* name;
    int channels;
    double rate;
    int playable;
    float pitchHz;
    Signal signal;
    int loopStart, loopLength;
    std::uint64_t hash;
};

void PrintTo (const PinnedLoop& pinned, std::ostream* stream);
void PrintTo (const PinnedLoop& pinned, std::ostream* stream) { *stream << pinned.name; }

class SustainLoopPinned : public ::testing::TestWithParam<PinnedLoop>
{
};

TEST_P (SustainLoopPinned, ProducesExactlyTheRecordedLoop)
{
    const auto& pinned = GetParam();
    const auto buffer = makeSample (pinned.channels, pinned.playable, pinned.signal);

    juce::AudioBuffer<float> loop;
    int loopStart = -1, loopLength = -1;
    buildSustainLoop (buffer, pinned.rate, pinned.pitchHz, loop, loopStart, loopLength);

    std::ostringstream actual;
    actual << loopStart << ", " << loopLength << ", 0x" << std::hex << std::setw (16) << std::setfill ('0')
           << bitHash (loop) << "ull";

    EXPECT_EQ (loopStart, pinned.loopStart) << "actual: " << actual.str();
    EXPECT_EQ (loopLength, pinned.loopLength) << "actual: " << actual.str();
    EXPECT_EQ (bitHash (loop), pinned.hash) << "actual: " << actual.str();

    if (loopLength > 0)
    {
        ASSERT_EQ (loop.getNumChannels(), pinned.channels);
        ASSERT_EQ (loop.getNumSamples(), loopLength + 1);
    }
    else
    {
        EXPECT_EQ (loop.getNumChannels(), 0) << "an early exit must leave the loop buffer alone";
    }
}

// The hash of the untouched, empty loop buffer.
constexpr std::uint64_t noLoop = 0xa8c7f832281a39c5ull;

// Each case reaches a different path: a steady pitch, one with vibrato (so the tracked
// frequency varies and the loop is resampled to its mean), a pitch that disagrees with
// the material, no pitch at all, the retry 20 % into the sample, very low rates where the loop
// comes out just above and just below its 64-sample floor, silence, and a sample too short to loop.
const PinnedLoop pinnedLoops[] = {
    PinnedLoop { "monoOnASemitone",
                 1,
                 48000.0,
                 144000,
                 220.0f,
                 tone (220.0, 48000.0, 0.0, 0.01f, 1),
                 57814,
                 27272,
                 0x908bf3e69526ff87ull },
    PinnedLoop { "stereoResampledWithVibrato",
                 2,
                 44100.0,
                 132300,
                 225.0f,
                 tone (225.0, 44100.0, 8.0, 0.01f, 2),
                 53112,
                 17638,
                 0x9c8763e385d2c154ull },
    PinnedLoop { "stereoLowAtNinetySixKilohertz",
                 2,
                 96000.0,
                 288000,
                 98.0f,
                 tone (98.0, 96000.0, 3.0, 0.005f, 3),
                 115568,
                 95999,
                 0xace7617c7cdc12a9ull },
    PinnedLoop { "stereoHighAtLowRate",
                 2,
                 22050.0,
                 44100,
                 1000.0f,
                 tone (1000.0, 22050.0, 0.0, 0.02f, 4),
                 17662,
                 7937,
                 0xf10fb19f1493810bull },
    PinnedLoop { "pitchDisagreesWithMaterial",
                 1,
                 48000.0,
                 144000,
                 200.0f,
                 tone (300.0, 48000.0, 0.0, 0.01f, 5),
                 57757,
                 24959,
                 0x6ca4ff90564693f2ull },
    PinnedLoop { "noPitchStereo",
                 2,
                 48000.0,
                 120000,
                 0.0f,
                 tone (150.0, 48000.0, 0.0, 0.05f, 6),
                 48154,
                 57600,
                 0x7658bc07e989739eull },
    PinnedLoop { "noPitchNoise", 1, 32000.0, 64000, 0.0f, noiseOnly (0.3f, 7), 25602, 6080, 0x0f4059d90580ff15ull },
    PinnedLoop { "retryNearerTheStart",
                 1,
                 48000.0,
                 26400,
                 12.0f,
                 tone (110.0, 48000.0, 0.0, 0.01f, 8),
                 5449,
                 15709,
                 0x51281b1cb361aeb3ull },
    PinnedLoop { "tinyRate", 1, 400.0, 1000, 0.0f, tone (37.0, 400.0, 0.0, 0.01f, 9), 400, 400, 0xef322fe2cb462227ull },
    PinnedLoop { "justLongEnoughAtATinyRate",
                 1,
                 400.0,
                 220,
                 0.0f,
                 noiseOnly (0.3f, 12),
                 90,
                 64,
                 0x0cfe12bf1fc26dd1ull },
    PinnedLoop { "tooShortALoopAtATinyRate", 1, 300.0, 160, 0.0f, noiseOnly (0.3f, 14), 0, 0, noLoop },
    PinnedLoop { "silence", 2, 48000.0, 96000, 220.0f, noiseOnly (0.0f, 15), 0, 0, noLoop },
    PinnedLoop { "shorterThanHalfASecond",
                 2,
                 48000.0,
                 23999,
                 220.0f,
                 tone (220.0, 48000.0, 0.0, 0.01f, 10),
                 0,
                 0,
                 noLoop },
};

INSTANTIATE_TEST_SUITE_P (Signals,
                          SustainLoopPinned,
                          ::testing::ValuesIn (pinnedLoops),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
// Below 100 Hz the pitch tracker's 10 ms hop rounds down to no samples at all; it must still
// step forward, or tracking never ends (and grows its list until memory runs out). The loader
// accepts any positive rate, so a file can bring such a rate together with a pitch.
TEST (SustainLoopSteps, PitchTrackingEndsAtRatesBelowOneHundredHertz)
{
    const double rate = 80.0;
    const auto buffer = makeSample (1, 4800, [] (int, int i) { return i % 3 == 0 ? 0.6f : -0.3f; });

    juce::AudioBuffer<float> loop;
    int loopStart = -1, loopLength = -1;
    buildSustainLoop (buffer, rate, (float) (rate / 3.0), loop, loopStart, loopLength);

    EXPECT_GE (loopStart, 0);
    EXPECT_GE (loopLength, 0);
    for (int i = 0; i < loop.getNumSamples(); ++i)
        EXPECT_TRUE (std::isfinite (loop.getSample (0, i)));
}
