#include "VoiceEngine.h"
#include "dsp/Smash.h"
#include "dsp/StereoReverb.h"
#include "dsp/VectorMath.h"
#include "dsp/WideLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

// The loops built twice run through one shell, and the lane moves the stages name x86
// instructions for have generic forms for other processors. The suite runs in both kinds of
// build (KETTLEWAX_PORTABLE=ON builds the generic ones on x86), so each test here holds the two
// forms to the same results.
namespace
{
/** The builds a test may ask for: the baseline, and the second one where it exists and the
    processor runs it. */
std::vector<bool> buildsToAskFor (bool secondRuns)
{
    if (secondRuns)
        return { false, true };
    return { false };
}
} // namespace

TEST (InstructionSets, TheShellRunsItsBodyOnceInTheBuildAskedForWithItsArguments)
{
    const int seven = 7;
    for (const bool avx : { false, true })
        for (const bool wide : buildsToAskFor (avx ? dsp::processorHasAvx() : dsp::processorHasAvx2()))
        {
            SCOPED_TRACE (juce::String (avx ? "AVX" : "AVX2") + (wide ? ", second build" : ", baseline"));
            int calls = 0;
            auto body = [&calls] (auto second, int a, float b, const int* c) KETTLEWAX_LANES_BODY
            {
                ++calls;
                return std::make_tuple (decltype (second)::value, a, b, *c);
            };
            const auto result = avx ? dsp::withAvxLanes (wide, body, -3, -0.5f, &seven)
                                    : dsp::withWideLanes (wide, body, -3, -0.5f, &seven);

            EXPECT_EQ (calls, 1);
            EXPECT_EQ (result, std::make_tuple (wide, -3, -0.5f, 7));
        }
}

TEST (InstructionSets, EveryStageTakesTheSecondBuildsWhereAndOnlyWhereTheyExist)
{
    // A build without them (another processor, or the portable build) must never choose one,
    // and a stage that asked the processor on its own would drift from the rest.
#if KETTLEWAX_WIDE_LANES
    const bool avx2 = dsp::processorHasAvx2(), avx = dsp::processorHasAvx();
#else
    const bool avx2 = false, avx = false;
    EXPECT_FALSE (dsp::processorHasAvx2());
    EXPECT_FALSE (dsp::processorHasAvx());
#endif
    EXPECT_EQ (dsp::wideLanes(), avx2);
    EXPECT_EQ (Smash::wideInstructionsAvailable(), avx2);
    EXPECT_EQ (VoiceEngine::wideVectorsAvailable(), avx2);
    EXPECT_EQ (StereoReverb::avxAvailable(), avx);

    StereoReverb reverb;
    EXPECT_EQ (reverb.getKernel(), avx ? StereoReverb::Kernel::avx : StereoReverb::Kernel::sse2);
    reverb.useKernel (StereoReverb::Kernel::avx);
    EXPECT_EQ (reverb.getKernel(), avx ? StereoReverb::Kernel::avx : StereoReverb::Kernel::sse2);
}

TEST (InstructionSets, LaneMovesPutEachLaneWhereTheirNamesSay)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const dsp::Float4 a { 1.0f, -0.0f, 3.0f, nan }, b { 5.0f, 6.0f, -7.0f, 8.0f };

    auto expectLanes = [] (dsp::Float4 actual, std::vector<float> expected, const char* what)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            const float x = actual[(int) i], e = expected[i];
            EXPECT_TRUE (std::isnan (e) ? std::isnan (x) : (x == e && std::signbit (x) == std::signbit (e)))
                << what << ", lane " << i << ": " << x;
        }
    };

    expectLanes (dsp::lowHalves (a, b), { 1.0f, -0.0f, 5.0f, 6.0f }, "lowHalves");
    expectLanes (dsp::highHalves (a, b), { 3.0f, nan, -7.0f, 8.0f }, "highHalves");
    expectLanes (dsp::highHalves (b, b), { -7.0f, 8.0f, -7.0f, 8.0f }, "highHalves of one vector");

    const dsp::Double2 wide = dsp::widenLow (dsp::Float4 { 0.1f, -2.5f, 9.0f, 9.0f });
    EXPECT_EQ (wide[0], (double) 0.1f);
    EXPECT_EQ (wide[1], -2.5);

    // Rounded to the nearest float, as a cast rounds: 1 + 2^-30 to 1, 0.1 to 0.1f.
    expectLanes (dsp::narrowToLow (dsp::Double2 { 1.0 + 0x1.0p-30, 0.1 }), { 1.0f, 0.1f, 0.0f, 0.0f }, "narrowToLow");
    expectLanes (dsp::narrowToLow (dsp::Double2 { -0.0, (double) nan }),
                 { -0.0f, nan, 0.0f, 0.0f },
                 "narrowToLow of -0 and NaN");
}

TEST (InstructionSets, AnyAndAllLanesReadEveryMaskOfFourLanes)
{
    for (int bits = 0; bits < 16; ++bits)
    {
        const dsp::Int4 mask { (bits & 1) ? -1 : 0, (bits & 2) ? -1 : 0, (bits & 4) ? -1 : 0, (bits & 8) ? -1 : 0 };
        EXPECT_EQ (dsp::anyLane (mask), bits != 0) << bits;
        EXPECT_EQ (dsp::allLanes (mask), bits == 15) << bits;
    }
}
