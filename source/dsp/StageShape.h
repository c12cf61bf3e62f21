#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <type_traits>
#include <utility>

namespace dsp
{
/** The one shape every stage of the chain, and the output limiter, has:

        struct Settings { ... };   plain values, read for a block by the layer above
        void prepare (double sampleRate, int maximumBlockSize);   may allocate
        void reset() noexcept;     forgets everything the input left behind
        void process (juce::AudioBuffer<float>& block, int numSamples, const Settings&) noexcept;
        void sleep() noexcept;     its slot has faded it out: no process until the next reset

    process works in place on channels 0 and 1 and takes a block of any length; within
    maximumBlockSize it allocates nothing. sleep may do nothing. isStage checks the shape at
    compile time, so the chain, its slots and the tests can handle every stage alike.

    A stage is prepared only at rates from minimumSampleRate to maximumSampleRate (the chain
    takes care of the rest: see playableSampleRate).
*/
inline constexpr double minimumSampleRate = 8000.0, maximumSampleRate = 384000.0;

/** Whether the instrument plays at a host's rate. Outside the range (and at 0, a negative rate
    or one that is not a number) the stages' lines would be empty or larger than memory. */
inline bool playsAtSampleRate (double sampleRate) noexcept
{
    return sampleRate >= minimumSampleRate && sampleRate <= maximumSampleRate; // false for NaN
}

/** The rate the stages and voices run at for a host's rate: the rate itself where the
    instrument plays at it, else the nearest end of the range (its output is then silenced). */
inline double playableSampleRate (double sampleRate) noexcept
{
    if (playsAtSampleRate (sampleRate))
        return sampleRate;
    return sampleRate > maximumSampleRate ? maximumSampleRate : minimumSampleRate;
}

template <typename Stage, typename = void>
struct IsStage : std::false_type
{
};

template <typename Stage>
struct IsStage<Stage,
               std::void_t<typename Stage::Settings,
                           decltype (std::declval<Stage&>().prepare (std::declval<double>(), std::declval<int>())),
                           decltype (std::declval<Stage&>().reset()),
                           decltype (std::declval<Stage&>().process (std::declval<juce::AudioBuffer<float>&>(),
                                                                     std::declval<int>(),
                                                                     std::declval<const typename Stage::Settings&>())),
                           decltype (std::declval<Stage&>().sleep())>>
    : std::bool_constant<
          noexcept (std::declval<Stage&>().reset())&& noexcept (std::declval<Stage&>().process (
              std::declval<juce::AudioBuffer<float>&>(),
              std::declval<int>(),
              std::declval<const typename Stage::Settings&>()))&& noexcept (std::declval<Stage&>().sleep())
          && std::is_default_constructible_v<typename Stage::Settings>>
{
};

template <typename Stage>
constexpr bool isStage = IsStage<Stage>::value;
} // namespace dsp
