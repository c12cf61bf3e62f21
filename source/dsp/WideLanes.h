#pragma once

#include <atomic>

// The doubler, the delay, the wobble and the saturation build their block loops twice: for the
// baseline x86-64 instruction set and for AVX2 (without fused multiply-adds), taken where the
// processor has it. Both do the same IEEE operations in the same order, so they give the same
// floats; AVX2's three-operand instructions and double vectors only need fewer of them.
namespace dsp
{
#if defined(__x86_64__) || defined(__i386__)
    #define KETTLEWAX_WIDE_LANES 1
    #define KETTLEWAX_WIDE_TARGET __attribute__ ((target ("avx2")))
#else
    #define KETTLEWAX_WIDE_LANES 0
    #define KETTLEWAX_WIDE_TARGET
#endif

/** Whether the processor has AVX2 (the voices, Smash, the preamp and the stages here build
    for it) and AVX (the reverb's kernel): asked once. */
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
} // namespace dsp
