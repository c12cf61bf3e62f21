#pragma once

#include "ArtworkDrawing.h"

/** The pictures that are not panel: the background with the product's logo, the maker's
    animated logo, the infinity glyphs and the factory skins. */
namespace LogoArt
{
/** Textures a background can have; the compiled-in one is `graphite`. */
enum class Surface
{
    graphite,
    walnut,
    slate,
    ember
};

/** A 700 x 540 opaque background: texture, screws, the logo corner and the plate that
    houses the animated logo. */
juce::Image renderBackground (Surface surface, const Art::Fonts& fonts);

/** The 880 x 240 sheet of 60 logo frames (88 x 40, 10 columns, 6 rows), with alpha. */
juce::Image renderLogoSheet (const Art::Fonts& fonts);

/** The 32 x 18 infinity sign on black, green when lit, grey when not. */
juce::Image renderInfinityGlyph (bool lit);
} // namespace LogoArt
