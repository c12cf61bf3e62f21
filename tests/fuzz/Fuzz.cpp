#include "FuzzInputs.h"

#include <cstdlib>

// One libFuzzer program per outside input; KETTLEWAX_FUZZ_TARGET names the harness. A render
// that comes out non-finite or unbounded is a finding like a crash, so it aborts.

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzinputs::initialiseProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! KETTLEWAX_FUZZ_TARGET (data, size))
        std::abort();

    return 0;
}
