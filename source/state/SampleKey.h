#pragma once

#include <array>
#include <cstdint>

/** The Blowfish key that scrambles samples embedded in states and presets.

    Its value is the build setting KETTLEWAX_SAMPLE_KEY; every build that is to read the
    others' states must use the same one. This is obfuscation, not secrecy: anyone with the
    binary can recover it. The key is never stored whole in the program; sampleKey() puts it
    together when it is needed.
*/
namespace samplekey
{
constexpr std::size_t keyLength = 24;

/** Builds the 24 key bytes from the masked copy the program carries. */
std::array<std::uint8_t, keyLength> sampleKey();
} // namespace samplekey
