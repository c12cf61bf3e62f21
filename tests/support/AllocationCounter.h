#pragma once

#include <cstdint>

/** Counts heap allocations made by the calling thread while an instance is alive.

    The test programs count in malloc and its relatives (or in the sanitizer's allocator), so
    the count covers everything the audio code does on this thread: operator new, JUCE's
    containers and the C libraries underneath.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    std::int64_t count() const noexcept;

private:
    std::int64_t startCount;
    bool wasCounting;
};
