/*
 * Decodes a zero-terminated byte string one code point at a time and gives up at the first
 * sequence that breaks the encoding.
 */
#include "Arguments.h"

namespace arguments
{
bool isValidUtf8 (const char* text)
{
    const auto* c = reinterpret_cast<const unsigned char*> (text);
    while (*c != 0)
    {
        const unsigned lead = *c++;
        if (lead < 0x80)
            continue;

        int extra = 0;
        // `smallest` exposes overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes
        // must reach.
        unsigned codePoint = 0, smallest = 0;
        if ((lead & 0xe0) == 0xc0)
            extra = 1, codePoint = lead & 0x1f, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            extra = 2, codePoint = lead & 0x0f, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            extra = 3, codePoint = lead & 0x07, smallest = 0x10000;
        else
            return false;

        for (int i = 0; i < extra; ++i, ++c)
        {
            if ((*c & 0xc0) != 0x80) // also stops at the terminating zero
                return false;
            // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            codePoint = (codePoint << 6) | (*c & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }
    return true;
}
} // namespace arguments
