#pragma once

/*  Checks on the command line itself, made before any of it becomes a juce::String.
 */
namespace arguments
{
/** Strict UTF-8: no stray continuation bytes, no sequence cut short by the end of the text,
    no overlong forms, surrogates or code points past U+10FFFF. JUCE takes its input as valid
    and would read past the end of a truncated sequence. */
bool isValidUtf8 (const char* text);
} // namespace arguments
