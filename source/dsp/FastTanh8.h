#pragma once

#include "VectorMath.h"

#include <cstring>

// dsp::fastTanh eight at a time, for the loops built for AVX2 as well as for the baseline
// instruction set (where each operation is two of four lanes). The values come and go through
// memory, so that no eight-lane vector passes through a call.
namespace dsp
{
/** values[i] = fastTanh (scale * values[i]) / scale for eight floats, in place: each lane
    gives dsp::fastTanh's float. */
inline __attribute__ ((always_inline)) void scaledFastTanh8 (float* values, float scale) noexcept
{
    Float8 v;
    std::memcpy (&v, values, sizeof (v));
    const Float8 x = scale * v;
    Float8 tanh;
    fastTanhInto (x, tanh);
    const Float8 result = tanh / scale;
    std::memcpy (values, &result, sizeof (result));
}
} // namespace dsp
