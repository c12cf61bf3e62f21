#pragma once

#include <cstdint>

/** Counts heap allocations made by the calling thread while an instance is alive.

    The test programs replace the global operator new; the count covers everything the
    audio code does on this thread, JUCE's containers included.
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
