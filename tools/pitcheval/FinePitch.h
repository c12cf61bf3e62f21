#pragma once

#include <vector>

/*  A slow, careful pitch measurement for the evaluation, independent of the instrument's
    detector: given roughly where the pitch lies, it finds the correlation peak at ever longer
    whole numbers of periods, so the error of one peak's position is shared by many periods.
*/
namespace finepitch
{
/** The pitch in Hz of x near nearHz (within about a quarter tone of it matters), 0 when x is
    shorter than three periods or silent. */
double measure (const std::vector<float>& x, double sampleRate, double nearHz);

/** The mean of measure over windows of 40 ms (or four periods) every half window: the pitch
    a listener hears on average, through vibrato and drift. 0 when x is too short. */
double meanPitch (const std::vector<float>& x, double sampleRate, double nearHz);

/** A second opinion on a recording's root, by another method than the instrument's: the
    cumulative mean normalised difference of a 100 ms window (the dip below 0.15 at the shortest
    lag, refined by a parabola), between 25 Hz and 5 kHz. 0 when the window is too short. */
double differenceEstimate (const std::vector<float>& x, double sampleRate);

/** The mono mix of a loop played round and round for at least the given number of samples. */
std::vector<float> repeated (const std::vector<float>& loop, int atLeast);
} // namespace finepitch
