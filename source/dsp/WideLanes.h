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

/** Whether the AVX2 loops run: the processor's answer, which tests may turn off to compare. */
inline std::atomic<bool>& wideLanesSwitch() noexcept
{
#if KETTLEWAX_WIDE_LANES
    static std::atomic<bool> wide { []
                                    {
                                        __builtin_cpu_init();
                                        return __builtin_cpu_supports ("avx2") != 0;
                                    }() };
#else
    static std::atomic<bool> wide { false };
#endif
    return wide;
}

inline bool wideLanes() noexcept { return wideLanesSwitch().load (std::memory_order_relaxed); }
} // namespace dsp
