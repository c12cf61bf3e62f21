/*
 * Fills the zoom popup from the choices table and maps the id a menu returns back to its factor
 * through the same table.
 */
#include "ZoomMenu.h"

#include <cmath>

namespace ZoomMenu
{
juce::PopupMenu build (float currentScale)
{
    juce::PopupMenu menu;

    for (const auto& choice : choices)
        menu.addItem (choice.id, choice.text, true, std::abs (currentScale - choice.factor) < 0.01f);

    return menu;
}

float factorForResult (int resultId)
{
    for (const auto& choice : choices)
        if (choice.id == resultId)
            return choice.factor;

    return 0.0f;
}
} // namespace ZoomMenu
