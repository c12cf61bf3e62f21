#pragma once

#include "InstructionSet.h"

#include <atomic>
#include <type_traits>

// The voices, Smash, the preamp, the doubler, the delay, the wobble and the saturation build
// their block loops twice: for the baseline x86-64 instruction set and for AVX2 (without fused
// multiply-adds), taken where the processor has it; the reverb's kernel likewise for AVX. Both
// do the same IEEE operations in the same order, so they give the same floats; the wider
// instruction sets' three-operand forms and wider vectors only need fewer instructions. On other
// processors (see InstructionSet.h) each loop is built once.
namespace dsp
{
/** Whether the processor has AVX2 and AVX: asked once. */
inline bool processorHasAvx2() noexcept
{
#if KETTLEWAX_WIDE_LANES
    static const bool has = []
    {
        __builtin_cpu_init(); // idempotent; safe however early the first caller comes
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

inline bool processorHasAvx() noexcept
{
#if KETTLEWAX_WIDE_LANES
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return has;
#else
    return false;
#endif
}

/** Whether the AVX2 loops run: the processor's answer, which tests may turn off to compare. */
inline std::atomic<bool>& wideLanesSwitch() noexcept
{
    static std::atomic<bool> wide { processorHasAvx2() };
    return wide;
}

inline bool wideLanes() noexcept { return wideLanesSwitch().load (std::memory_order_relaxed); }

/** Marks the body handed to withWideLanes or withAvxLanes, right after its parameter list (and
    with no noexcept, where the two compilers would want the mark in different places). The
    body must be inlined into both builds, or the second would call the baseline's copy. */
#define KETTLEWAX_LANES_BODY __attribute__ ((always_inline))

namespace detail
{
    template <typename Body, typename... Arguments>
    KETTLEWAX_WIDE_TARGET decltype (auto) runWithAvx2 (const Body& body, Arguments... arguments) noexcept
    {
        return body (std::true_type {}, arguments...);
    }

    template <typename Body, typename... Arguments>
    KETTLEWAX_AVX_TARGET decltype (auto) runWithAvx (const Body& body, Arguments... arguments) noexcept
    {
        return body (std::true_type {}, arguments...);
    }
} // namespace detail

/** The shell of every loop built twice: body (std::true_type, arguments...) built for AVX2
    where wide (and the build has that second build), else body (std::false_type,
    arguments...) built for the baseline. The tag tells a body that differs between the two
    which one it is; most ignore it. The arguments go by value, as a render function's own
    would: a body that took them by reference from the caller would read them through memory
    that every store to the samples might have changed. */
template <typename Body, typename... Arguments>
inline __attribute__ ((always_inline)) decltype (auto)
    withWideLanes (bool wide, const Body& body, Arguments... arguments) noexcept
{
    static_assert ((std::is_trivially_copyable_v<Arguments> && ...), "pass a buffer or a stage by pointer");
#if KETTLEWAX_WIDE_LANES
    if (wide)
        return detail::runWithAvx2 (body, arguments...);
#else
    static_cast<void> (wide);
#endif
    return body (std::false_type {}, arguments...);
}

/** withWideLanes with AVX (no AVX2) as the second build. */
template <typename Body, typename... Arguments>
inline __attribute__ ((always_inline)) decltype (auto)
    withAvxLanes (bool wide, const Body& body, Arguments... arguments) noexcept
{
    static_assert ((std::is_trivially_copyable_v<Arguments> && ...), "pass a buffer or a stage by pointer");
#if KETTLEWAX_WIDE_LANES
    if (wide)
        return detail::runWithAvx (body, arguments...);
#else
    static_cast<void> (wide);
#endif
    return body (std::false_type {}, arguments...);
}
} // namespace dsp
