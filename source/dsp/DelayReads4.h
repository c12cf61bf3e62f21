#pragma once

#include "DspHelpers.h"
#include "VectorMath.h"

// Four interpolated reads of a circular line at once, for the stages that read it at delays
// that change sample by sample: the positions of four consecutive samples worked out in lanes,
// exactly as dsp::DelayReadPosition works out each one.
namespace dsp
{
/** Where the reads of four consecutive samples fall: the write indices of the four samples are
    first, first + 1, ... (wrapped), their delays the lanes of delay. */
struct DelayReadPositions4
{
    alignas (16) int index[4];
    alignas (16) int next[4];
    Float4 fraction;

    // Where the four reads fall on consecutive samples of the line (index[0] + 0, 1, 2, 3, each
    // next one further, none wrapping), as they do nearly always while the delay glides by less
    // than a sample per sample: index[0], and the reads are two plain loads. Otherwise -1.
    int run = -1;

    DelayReadPositions4 (int size, int first, Float4 delay) noexcept
    {
        Int4 write = Int4 { 0, 1, 2, 3 } + first;
        write = select (write >= size, write - size, write);

        // One wrap each way is all a delay from 0 to the line's size needs (the sum can round
        // up to size, which the second step takes back to 0); anything else (a delay beyond
        // the line, NaN) goes the scalar way, which loops.
        const Float4 sizeF = broadcast ((float) size);
        Float4 position = __builtin_convertvector(write, Float4) - delay;
        position = select ((Int4) (position < 0.0f), position + sizeF, position);
        position = select ((Int4) (position >= sizeF), position - sizeF, position);

        const Int4 inside = (Int4) (position >= 0.0f) & (Int4) (position < sizeF);

        if (allLanes (inside))
        {
            Int4 i = __builtin_convertvector(position, Int4);
            i = select ((Int4) (i > size - 1), Int4 {} + (size - 1), i);
            fraction = position - __builtin_convertvector(i, Float4);
            const Int4 n = i + 1;
            store (index, i);
            store (next, select ((Int4) (n < size), n, Int4 {}));

            if (allLanes ((Int4) (i == Int4 { 0, 1, 2, 3 } + i[0])) && i[0] < size - 4)
                run = i[0];
            return;
        }

        for (int k = 0; k < 4; ++k)
        {
            const DelayReadPosition at (size, write[k], delay[k]);
            index[k] = at.index;
            next[k] = at.next;
            fraction[k] = at.fraction;
        }
    }

    Float4 read (const float* line) const noexcept
    {
        if (run >= 0)
            return (1.0f - fraction) * load4 (line + run) + fraction * load4 (line + run + 1);

        const Float4 a { line[index[0]], line[index[1]], line[index[2]], line[index[3]] };
        const Float4 b { line[next[0]], line[next[1]], line[next[2]], line[next[3]] };
        return (1.0f - fraction) * a + fraction * b;
    }

private:
    static void store (int* p, Int4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }
};

/** Copies n values into a circular line of size from index first on, wrapping once. */
inline void writeWrapped (float* line, int size, int first, const float* values, int n) noexcept
{
    const int before = juce::jmin (n, size - first);
    std::memcpy (line + first, values, sizeof (float) * (size_t) before);
    std::memcpy (line, values + before, sizeof (float) * (size_t) (n - before));
}
} // namespace dsp
