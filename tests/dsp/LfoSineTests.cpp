#include "dsp/LfoSine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
float floatOf (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

constexpr std::uint32_t twoPiBits = 0x40c90fdbu; // the float nearest 2 pi
} // namespace

// The LFOs' arguments are 2 pi times a phase in 0..1, so every float from 0 to 2 pi is checked
// against the library, four neighbours at a time as an LFO hands them over (in optimised builds;
// others check every 61st, which still crosses every quadrant and binade).
TEST (LfoSine, GivesTheLibrarysSinfForEveryFloatFromZeroToTwoPi)
{
#ifdef NDEBUG
    constexpr std::uint32_t stride = 1;
#else
    constexpr std::uint32_t stride = 61;
#endif
    constexpr unsigned numThreads = 4;
    std::atomic<std::uint64_t> mismatches { 0 };
    std::atomic<std::uint32_t> firstMismatch { 0xffffffffu };
    std::vector<std::thread> threads;

    for (unsigned t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                std::uint64_t local = 0;
                for (std::uint64_t start = (std::uint64_t) t * 4 * stride; start <= twoPiBits;
                     start += (std::uint64_t) numThreads * 4 * stride)
                {
                    dsp::Float4 x {};
                    for (int k = 0; k < 4; ++k)
                        x[k] = floatOf (
                            (std::uint32_t) std::min<std::uint64_t> (start + (std::uint64_t) k * stride, twoPiBits));

                    const dsp::Float4 y = dsp::lfoSine (x);
                    for (int k = 0; k < 4; ++k)
                        if (! sameBits (y[k], std::sin (x[k])))
                        {
                            ++local;
                            std::uint32_t bits;
                            const float value = x[k];
                            std::memcpy (&bits, &value, sizeof (bits));
                            std::uint32_t expected = firstMismatch.load();
                            while (bits < expected && ! firstMismatch.compare_exchange_weak (expected, bits))
                            {
                            }
                        }
                }
                mismatches += local;
            });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (mismatches.load(), 0u) << "first at the float with bits 0x" << std::hex << firstMismatch.load();
}

// Lanes from different quadrants take the general path (both polynomials, then a choice by
// lane); every 61st float goes through it here, beside floats from the other quadrants.
TEST (LfoSine, MixedQuadrantsGiveTheSameFloats)
{
    std::uint64_t mismatches = 0;

    for (std::uint64_t bits = 0; bits <= twoPiBits; bits += 61 * 4)
    {
        const float a = floatOf ((std::uint32_t) bits);
        const dsp::Float4 x { a, a + 1.6f, a + 3.2f, a + 4.8f };
        const dsp::Float4 y = dsp::lfoSine (x);

        for (int k = 0; k < 4; ++k)
            if (! sameBits (y[k], std::sin (x[k])) && ! std::isnan (x[k]))
                ++mismatches;
    }

    EXPECT_EQ (mismatches, 0u);
}

TEST (LfoSine, LeavesEverythingElseToTheLibrary)
{
    const float cases[] = { -0.0f,
                            -1.0e-3f,
                            -3.0f,
                            6.2831855f,
                            6.2832f,
                            100.0f,
                            1.0e9f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            0.0f,
                            1.0e-30f,
                            2.0e-4f };

    for (const float c : cases)
    {
        const dsp::Float4 y = dsp::lfoSine (dsp::Float4 { 1.0f, c, 2.0f, c });
        const float expected = std::sin (c);
        EXPECT_TRUE (sameBits (y[1], expected) || (std::isnan (y[1]) && std::isnan (expected))) << c;
        EXPECT_TRUE (sameBits (y[3], y[1]) || std::isnan (y[1])) << c;
        EXPECT_TRUE (sameBits (y[0], std::sin (1.0f)) && sameBits (y[2], std::sin (2.0f))) << c;
    }
}
