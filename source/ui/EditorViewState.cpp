/*
 * Runs the editor's moving displays as counters and factors stepped once per call, with no clock
 * read, so their speeds depend on the caller's tick rate.
 */
#include "EditorViewState.h"

#include <juce_core/juce_core.h>

namespace
{
constexpr int namePauseTicks = 30;
constexpr float nameScrollStep = 0.5f;
// A full meter of 1.0 reads about 0.2 after ten silent ticks, since 0.85 to the tenth is 0.197.
constexpr float meterFallPerTick = 0.85f;
} // namespace

void EditorViewState::advance (float peakLeft, float peakRight) noexcept
{
    // A new peak shows at once; the display then falls by a fixed factor per tick.
    meterLeft = juce::jmax (meterLeft * meterFallPerTick, peakLeft);
    meterRight = juce::jmax (meterRight * meterFallPerTick, peakRight);

    if (tuneDisplayTicks > 0)
        --tuneDisplayTicks;

    ++animationTicks;

    if (nameScrollMax <= 0.0f)
    {
        nameScrollDirection = 1;
        nameScrollOffset = 0.0f;
        return;
    }

    if (nameScrollPause > 0)
    {
        --nameScrollPause;
        return;
    }

    nameScrollOffset += (float) nameScrollDirection * nameScrollStep;

    // Each end clamps, reverses and pauses, so an overflow of 10 takes 20 ticks to cross and then
    // rests for 30.
    if (nameScrollOffset >= nameScrollMax)
    {
        nameScrollOffset = nameScrollMax;
        nameScrollDirection = -1;
        nameScrollPause = namePauseTicks;
    }
    else if (nameScrollOffset <= 0.0f)
    {
        nameScrollOffset = 0.0f;
        nameScrollDirection = 1;
        nameScrollPause = namePauseTicks;
    }
}

void EditorViewState::resetNameScroll() noexcept
{
    nameScrollOffset = 0.0f;
    nameScrollPause = namePauseTicks;
}
