#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>

// Every heap allocation goes through malloc, calloc, realloc or one of the aligned forms:
// operator new does, and so do JUCE's HeapBlock and the C libraries. Counting there sees what
// counting operator new alone would miss (a JUCE array growing, a message being posted).
//
// A sanitizer owns malloc itself; there its allocator hook does the counting instead.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define KETTLEWAX_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define KETTLEWAX_SANITIZED_ALLOCATOR 1
    #endif
#endif

#if KETTLEWAX_SANITIZED_ALLOCATOR
    #include <sanitizer/allocator_interface.h>
#endif

namespace
{
thread_local bool countingEnabled = false;
thread_local std::int64_t allocationCount = 0;

inline void noteAllocation() noexcept
{
    if (countingEnabled)
        ++allocationCount;
}

#if KETTLEWAX_SANITIZED_ALLOCATOR
void mallocHook (const volatile void*, std::size_t) { noteAllocation(); }
void freeHook (const volatile void*) {}

struct HookInstaller
{
    HookInstaller() { __sanitizer_install_malloc_and_free_hooks (mallocHook, freeHook); }
};

const HookInstaller hookInstaller;
#endif
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocationCount), wasCounting (countingEnabled)
{
    countingEnabled = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept { countingEnabled = wasCounting; }

std::int64_t ScopedAllocationCounter::count() const noexcept { return allocationCount - startCount; }

#if ! KETTLEWAX_SANITIZED_ALLOCATOR
// glibc's own entry points, which its malloc and friends are aliases of.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* block, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (block, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* block = __libc_memalign (alignment, size);
        if (block == nullptr)
            return ENOMEM;

        *result = block;
        return 0;
    }
}
#endif
