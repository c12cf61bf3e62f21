#include "SampleKey.h"

#ifndef KETTLEWAX_SAMPLE_KEY
    #error "KETTLEWAX_SAMPLE_KEY must be defined by the build"
#endif

namespace samplekey
{
namespace
{
    // Each stored byte is hidden under a mask that depends only on its position.
    constexpr std::uint8_t maskAt (std::size_t position)
    {
        const auto p = (unsigned) position;
        return (std::uint8_t) (((p * 0x9du) + 0x3bu) ^ (p << 3) ^ 0xa6u);
    }

    // The build setting is text of any length. It is laid over the 24 bytes: shorter text
    // repeats, the characters of longer text past the 24th are folded onto the start.
    template <std::size_t N>
    constexpr std::array<std::uint8_t, keyLength> maskedKey (const char (&text)[N])
    {
        static_assert (N > 1, "KETTLEWAX_SAMPLE_KEY must not be empty");
        constexpr std::size_t length = N - 1;

        std::array<std::uint8_t, keyLength> bytes {};
        for (std::size_t i = 0; i < keyLength; ++i)
            bytes[i] = (std::uint8_t) text[i % length];

        for (std::size_t i = keyLength; i < length; ++i)
            bytes[i % keyLength] = (std::uint8_t) (bytes[i % keyLength] ^ (std::uint8_t) text[i]);

        for (std::size_t i = 0; i < keyLength; ++i)
            bytes[i] = (std::uint8_t) (bytes[i] ^ maskAt (i));

        return bytes;
    }

    // Evaluated by the compiler: the plain text never reaches the binary.
    constexpr auto storedKey = maskedKey (KETTLEWAX_SAMPLE_KEY);
} // namespace

std::array<std::uint8_t, keyLength> sampleKey()
{
    // Read through volatile so the optimiser cannot fold the unmasking back into
    // constants that spell the key in the code.
    const volatile std::uint8_t* stored = storedKey.data();

    std::array<std::uint8_t, keyLength> key {};
    for (std::size_t i = 0; i < keyLength; ++i)
        key[i] = (std::uint8_t) (stored[i] ^ maskAt (i));

    return key;
}
} // namespace samplekey
