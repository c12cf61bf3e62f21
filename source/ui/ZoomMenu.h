#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The right-click menu that picks the editor's zoom factor.

    Built afresh for every right click (message thread). Item ids run from 1; the menu
    ticks the item whose factor is the current scale, within a small tolerance so a scale
    restored from a state compares equal.
*/
namespace ZoomMenu
{
struct Choice
{
    int id;
    const char* text;
    float factor;
};

inline constexpr std::array<Choice, 4> choices {
    { { 1, "Zoom 50%", 0.5f }, { 2, "Zoom 100%", 1.0f }, { 3, "Zoom 200%", 2.0f }, { 4, "Zoom 300%", 3.0f } }
};

/** The four zoom items, the one matching currentScale ticked. */
juce::PopupMenu build (float currentScale);

/** The factor a menu result stands for, or 0 for a dismissed menu or an unknown id. */
float factorForResult (int resultId);
} // namespace ZoomMenu
