#pragma once

// The one place that decides which processor's own instructions the vector code may name.
//
// Everything else is written in the compiler's generic vectors and builds for any processor.
// On x86 a few loops name SSE2 instructions where the generic form compiles to worse code, and
// some loops are built a second time for AVX2 (or AVX), taken at run time where the processor
// has it. Elsewhere, and in a build with KETTLEWAX_PORTABLE defined (the CMake option of that
// name, which builds x86 as another processor gets built), the generic forms are the code and
// there is one build of each loop.
#if (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))) && ! defined(KETTLEWAX_PORTABLE)
    #define KETTLEWAX_X86 1
    #include <emmintrin.h>
#else
    #define KETTLEWAX_X86 0
#endif

// 64-bit conversions between doubles and integers, and the AVX2 reads of the voices.
#if KETTLEWAX_X86 && defined(__x86_64__)
    #define KETTLEWAX_X86_64 1
#else
    #define KETTLEWAX_X86_64 0
#endif

// The loops built twice: KETTLEWAX_WIDE_TARGET (AVX2, without fused multiply-adds) and
// KETTLEWAX_AVX_TARGET (AVX) mark the second builds; without them the marks are empty and
// nothing chooses the second build (see dsp::withWideLanes).
#if KETTLEWAX_X86
    #define KETTLEWAX_WIDE_LANES 1
    #define KETTLEWAX_WIDE_TARGET __attribute__ ((target ("avx2")))
    #define KETTLEWAX_AVX_TARGET __attribute__ ((target ("avx")))
#else
    #define KETTLEWAX_WIDE_LANES 0
    #define KETTLEWAX_WIDE_TARGET
    #define KETTLEWAX_AVX_TARGET
#endif
