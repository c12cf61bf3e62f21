#pragma once

#include "Parameters.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <string_view>

/** Where everything on the editor's panel lies, in base coordinates (the 700 x 540 grid that
    the window shows times its zoom factor). The editor's hit test and painting and the artwork
    generator (tools/artwork) both read these tables, so a control is drawn exactly where it
    reacts. Rectangles are x, y, width, height; a point lies inside when
    x <= px < x + width and y <= py < y + height.
*/
namespace EditorLayout
{
/** A rectangle that can live in constexpr tables (juce::Rectangle cannot in JUCE 7). */
struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;

    constexpr int getRight() const noexcept { return x + width; }
    constexpr int getBottom() const noexcept { return y + height; }
    constexpr bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
    constexpr bool contains (int px, int py) const noexcept
    {
        return x <= px && px < x + width && y <= py && py < y + height;
    }
    constexpr bool contains (juce::Point<int> p) const noexcept { return contains (p.x, p.y); }
    constexpr Rect translated (int dx, int dy) const noexcept { return { x + dx, y + dy, width, height }; }
    constexpr Rect expanded (int d) const noexcept { return { x - d, y - d, width + 2 * d, height + 2 * d }; }
    constexpr juce::Point<int> getPosition() const noexcept { return { x, y }; }
    constexpr bool operator== (const Rect& o) const noexcept
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    constexpr bool operator!= (const Rect& o) const noexcept { return ! operator== (o); }

    /** Smallest rectangle holding both; an empty one takes no part. */
    constexpr Rect getUnion (const Rect& o) const noexcept
    {
        if (o.isEmpty())
            return *this;
        if (isEmpty())
            return o;
        const int left = x < o.x ? x : o.x;
        const int top = y < o.y ? y : o.y;
        const int right = getRight() > o.getRight() ? getRight() : o.getRight();
        const int bottom = getBottom() > o.getBottom() ? getBottom() : o.getBottom();
        return { left, top, right - left, bottom - top };
    }

    juce::Rectangle<int> toRectangle() const noexcept { return { x, y, width, height }; }
    operator juce::Rectangle<int>() const noexcept { return toRectangle(); }
};

/** A rectangle from inclusive pixel ranges, as the panel's regions are described. */
constexpr Rect fromInclusive (int x0, int x1, int y0, int y1) noexcept { return { x0, y0, x1 - x0 + 1, y1 - y0 + 1 }; }

constexpr int baseWidth = 700;
constexpr int baseHeight = 540;
constexpr Rect baseArea { 0, 0, baseWidth, baseHeight };

//==============================================================================
/** The compiled-in bitmaps: file name in resources/ and exact size. The JUCE resource name
    is the file name with '.' and '-' turned into '_'. */
struct BitmapSpec
{
    const char* fileName;
    int width, height;
};

namespace Bitmaps
{
    constexpr BitmapSpec background { "vst_design_base_BG.png", 700, 540 };
    constexpr BitmapSpec base { "vst_design_base.png", 700, 540 };
    constexpr BitmapSpec design { "vst_design.png", 700, 540 };
    constexpr BitmapSpec pressed { "vst_design_inverse_button_states.png", 700, 540 };
    constexpr BitmapSpec syncOn { "sync_button_active.png", 43, 14 };
    constexpr BitmapSpec fxButtonsOn { "allfx_smash_btns_active.png", 68, 58 };
    constexpr BitmapSpec tuneButtonsDown { "tune_btns_down.png", 60, 24 };
    constexpr BitmapSpec logoSheet { "animated_tallowmere_10x6.png", 880, 240 };
    constexpr BitmapSpec velocityOn { "velocity_active.png", 60, 14 };
    constexpr BitmapSpec infinityOn { "infinity_glyph_on.png", 32, 18 };
    constexpr BitmapSpec infinityOff { "infinity_glyph_off.png", 32, 18 };

    constexpr std::array<BitmapSpec, 11> all { background, base,        design,          pressed,
                                               syncOn,     fxButtonsOn, tuneButtonsDown, logoSheet,
                                               velocityOn, infinityOn,  infinityOff };
} // namespace Bitmaps

/** The two compiled-in pixel fonts and the point heights they are drawn at. */
namespace Fonts
{
    constexpr const char* pixelFileName = "pixelmix.ttf"; // value texts, version label
    constexpr const char* displayFileName = "determination.ttf"; // preset-name display
    constexpr float pixelPointHeight = 8.0f;
    constexpr float displayPointHeight = 15.0f;
} // namespace Fonts

//==============================================================================
/** Control codes: what the hit test returns and `hoverControl` / `pressedButton` hold. */
namespace Control
{
    constexpr int none = -1;
    // 0 to 23 are the slider rows.
    constexpr int mono = 100, poly = 101, flange = 102, doubler = 103, delaySync = 104, wobbleSync = 105, allFx = 106,
                  velocity = 107, infiniteLoop = 108;
    constexpr int flangerPower = 200, delayPower = 201, reverbPower = 202, wobblePower = 203, saturationPower = 204;
    constexpr int presets = 300, previousPreset = 301, nextPreset = 302, smash = 303, tuneDown = 304, tuneUp = 305,
                  saveIcon = 306;
    constexpr int logo = 350;
    constexpr int keyboard = 400;
    constexpr int firstHandle = 500; // handles 0 to 3 are 500 to 503
} // namespace Control

//==============================================================================
/** One slider: its parameter, orientation, the track's fixed coordinate and its two ends
    along the axis of travel, and where its value text is anchored. */
struct SliderRow
{
    const char* paramID;
    bool vertical;
    int fixed; // x of a vertical track, y of a horizontal one
    int start; // top of a vertical track (maximum), left of a horizontal one (minimum)
    int end; // bottom of a vertical track (minimum), right of a horizontal one (maximum)
    bool hasValueText;
    juce::Point<int> valueAnchor;
    const char* caption; // printed on the panel above the track; empty when the panel names it otherwise

    constexpr int length() const noexcept { return end - start; }

    constexpr Rect trackBounds() const noexcept
    {
        return vertical ? Rect { fixed - 5, start - 6, 11, length() + 12 }
                        : Rect { start - 7, fixed - 5, length() + 14, 11 };
    }

    /** The thumb for a normalised value v (0 to 1). */
    Rect thumbBounds (float v) const noexcept
    {
        const auto len = (float) length();
        return vertical ? Rect { fixed - 5, juce::roundToInt ((float) end - len * v) - 5, 11, 11 }
                        : Rect { juce::roundToInt ((float) start + len * v) - 7, fixed - 5, 14, 11 };
    }

    /** What the mouse hits: the track and the thumb grown by 2 on every side. */
    Rect hitBounds (float v) const noexcept { return trackBounds().getUnion (thumbBounds (v).expanded (2)); }

    /** The value text's two boxes: grey shadow and near-black text. */
    constexpr Rect valueShadowBox() const noexcept { return { valueAnchor.x - 39, valueAnchor.y + 1, 80, 10 }; }
    constexpr Rect valueTextBox() const noexcept { return { valueAnchor.x - 40, valueAnchor.y, 80, 10 }; }
};

constexpr juce::Point<int> noValueText { 0, 0 };

constexpr std::array<SliderRow, 24> sliders { {
    { ParamIDs::attack, true, 198, 127, 216, true, { 198, 230 }, "A" },
    { ParamIDs::decay, true, 240, 127, 216, true, { 240, 230 }, "D" },
    { ParamIDs::sustain, true, 282, 127, 216, true, { 282, 230 }, "S" },
    { ParamIDs::release, true, 324, 127, 216, true, { 324, 230 }, "R" },
    { ParamIDs::fdManual, true, 390, 127, 216, true, { 390, 230 }, "MANUAL" },
    { ParamIDs::fdWidth, true, 432, 127, 216, true, { 432, 230 }, "WIDTH" },
    { ParamIDs::fdSpeed, true, 474, 127, 216, true, { 474, 230 }, "SPEED" },
    { ParamIDs::fdRegen, true, 516, 127, 216, true, { 516, 230 }, "REGEN" },
    { ParamIDs::fdMix, true, 558, 127, 216, true, { 558, 230 }, "MIX" },
    { ParamIDs::dlTime, true, 47, 308, 397, true, { 47, 411 }, "TIME" },
    { ParamIDs::dlFb, true, 89, 308, 397, true, { 89, 411 }, "FEEDBACK" },
    { ParamIDs::dlMix, true, 131, 308, 397, true, { 131, 411 }, "MIX" },
    { ParamIDs::rvSize, true, 186, 308, 397, true, { 186, 411 }, "SIZE" },
    { ParamIDs::rvDamp, true, 228, 308, 397, true, { 228, 411 }, "DAMP" },
    { ParamIDs::rvMix, true, 270, 308, 397, true, { 270, 411 }, "MIX" },
    { ParamIDs::wbRate, true, 328, 308, 397, true, { 328, 411 }, "RATE" },
    { ParamIDs::wbDepth, true, 370, 308, 397, true, { 370, 411 }, "DEPTH" },
    { ParamIDs::wbShape, true, 412, 308, 397, true, { 412, 411 }, "DELAY" },
    { ParamIDs::stDrive, true, 475, 308, 397, true, { 475, 411 }, "DRIVE" },
    { ParamIDs::stTone, true, 517, 308, 397, true, { 517, 411 }, "TONE" },
    { ParamIDs::stMix, true, 559, 308, 397, true, { 559, 411 }, "MIX" },
    { ParamIDs::cutoff, true, 617, 184, 271, false, noValueText, "" },
    { ParamIDs::master, true, 650, 184, 271, false, noValueText, "" },
    { ParamIDs::glide, false, 214, 119, 166, true, { 142, 230 }, "GLIDE" },
} };

/** The row of the slider that sets a parameter, which is also its control code; -1 when no
    slider does. */
constexpr int sliderRowOf (std::string_view paramID) noexcept
{
    for (size_t row = 0; row < sliders.size(); ++row)
        if (paramID == sliders[row].paramID)
            return (int) row;

    return -1;
}

/** The slider that sets a parameter (one that has a slider). */
constexpr const SliderRow& sliderFor (std::string_view paramID) noexcept
{
    return sliders[(size_t) sliderRowOf (paramID)];
}

/** Where `designImage` holds the thumbs that the editor copies onto every track. */
constexpr Rect verticalThumbSource { 193, 166, 11, 11 };
constexpr Rect horizontalThumbSource { 98, 209, 14, 11 };

//==============================================================================
/** Switches and buttons, with their hit rectangles. */
constexpr Rect monoButton { 269, 83, 43, 13 };
constexpr Rect polyButton { 310, 83, 41, 13 };
constexpr Rect flangeButton { 489, 83, 43, 13 };
constexpr Rect doubleButton { 530, 83, 42, 13 };
constexpr Rect velocityButton { 210, 82, 60, 14 };
constexpr Rect delaySyncButton { 98, 263, 43, 14 };
constexpr Rect wobbleSyncButton { 383, 263, 43, 14 };
constexpr Rect flangerPowerLamp { 573, 83, 12, 12 };
constexpr Rect delayPowerLamp { 141, 264, 12, 12 };
constexpr Rect reverbPowerLamp { 280, 264, 12, 12 };
constexpr Rect wobblePowerLamp { 426, 264, 12, 12 };
constexpr Rect saturationPowerLamp { 573, 264, 12, 12 };
constexpr Rect presetsButton { 619, 37, 58, 35 };
constexpr Rect previousPresetButton { 594, 39, 23, 17 };
constexpr Rect nextPresetButton { 594, 55, 23, 17 };
constexpr Rect saveIcon { 560, 47, 15, 14 };
constexpr Rect tuneDownButton { 45, 212, 22, 20 };
constexpr Rect tuneUpButton { 74, 212, 22, 20 };
constexpr Rect allFxButton { 608, 94, 52, 20 };
constexpr Rect smashButton { 608, 118, 52, 20 };
constexpr Rect keyboardArea { 26, 448, 560, 51 };
constexpr Rect logoArea { 592, 449, 88, 40 };

struct FixedControl
{
    int code;
    Rect bounds;
};

/** The fixed hit rectangles in the order the hit test tries them after the sliders
    (the save icon counts only while the preset is modified). */
constexpr std::array<FixedControl, 22> fixedControls { {
    { Control::mono, monoButton },
    { Control::poly, polyButton },
    { Control::flange, flangeButton },
    { Control::doubler, doubleButton },
    { Control::velocity, velocityButton },
    { Control::delaySync, delaySyncButton },
    { Control::wobbleSync, wobbleSyncButton },
    { Control::flangerPower, flangerPowerLamp },
    { Control::delayPower, delayPowerLamp },
    { Control::reverbPower, reverbPowerLamp },
    { Control::wobblePower, wobblePowerLamp },
    { Control::saturationPower, saturationPowerLamp },
    { Control::presets, presetsButton },
    { Control::previousPreset, previousPresetButton },
    { Control::nextPreset, nextPresetButton },
    { Control::saveIcon, saveIcon },
    { Control::tuneDown, tuneDownButton },
    { Control::tuneUp, tuneUpButton },
    { Control::allFx, allFxButton },
    { Control::smash, smashButton },
    { Control::keyboard, keyboardArea },
    { Control::logo, logoArea },
} };

/** The five power lamps, by code 200 + index, with their parameters. */
constexpr std::array<Rect, 5> powerLamps { flangerPowerLamp,
                                           delayPowerLamp,
                                           reverbPowerLamp,
                                           wobblePowerLamp,
                                           saturationPowerLamp };

//==============================================================================
/** State bitmaps and where their pieces go. */
constexpr Rect fxAllFxOnSource { 8, 7, 52, 20 }; // in fxButtonsOnImage, drawn at allFxButton
constexpr Rect fxSmashOnSource { 8, 31, 52, 20 }; // in fxButtonsOnImage, drawn at smashButton
constexpr juce::Point<int> fxButtonsOnOrigin { 600, 87 }; // base point of fxButtonsOnImage's corner
constexpr juce::Point<int> tuneButtonsDownOrigin { 43, 210 }; // base point of tuneButtonsDownImage's corner
constexpr Rect tuneButtonsDownArea { 43, 210, 60, 24 };
constexpr Rect fxButtonsOnArea { 600, 87, 68, 58 };

//==============================================================================
/** The opaque regions of the panel bitmap (everything else is transparent). */
namespace Panels
{
    constexpr Rect presetNameDisplay = fromInclusive (229, 586, 38, 71);
    constexpr Rect presetArrows = fromInclusive (595, 615, 39, 70);
    constexpr Rect presetsButton = fromInclusive (621, 675, 39, 70);
    constexpr Rect envelope = fromInclusive (26, 353, 80, 249);
    constexpr Rect flangerDoubler = fromInclusive (364, 586, 80, 249);
    constexpr Rect rightColumn = fromInclusive (594, 674, 80, 430);
    constexpr Rect delay = fromInclusive (26, 154, 261, 430);
    constexpr Rect reverb = fromInclusive (165, 293, 261, 430);
    constexpr Rect wobble = fromInclusive (303, 439, 261, 430);
    constexpr Rect saturation = fromInclusive (450, 586, 261, 430);
    constexpr Rect keyboard = fromInclusive (26, 587, 440, 501);

    constexpr std::array<Rect, 11> all { presetNameDisplay, presetArrows, presetsButton, envelope, flangerDoubler,
                                         rightColumn,       delay,        reverb,        wobble,   saturation,
                                         keyboard };
} // namespace Panels

/** Rectangles veiled while ALLFX is off. */
constexpr std::array<Rect, 6> veil { {
    { 364, 80, 223, 170 },
    { 26, 261, 129, 170 },
    { 165, 261, 129, 170 },
    { 307, 261, 133, 170 },
    { 450, 261, 133, 170 },
    { 608, 118, 52, 20 },
} };

//==============================================================================
/** Output meters: bars 96 pixels tall showing -40 to 0 dB. */
constexpr Rect meterLeftBar { 627, 319, 4, 96 };
constexpr Rect meterRightBar { 639, 319, 4, 96 };
constexpr float meterFloorDb = -40.0f;

/** Preset-name display. */
constexpr Rect nameTextArea { 242, 40, 334, 28 }; // 314 wide while modified
constexpr int nameTextAreaModifiedWidth = 314;
constexpr Rect nameCentredBox { 236, 40, 346, 28 }; // 320 wide while modified
constexpr int nameCentredBoxModifiedWidth = 320;

/** Save icon (a floppy disk), drawn only while the preset is modified. */
namespace SaveIconParts
{
    constexpr Rect body { 562, 48, 11, 12 }; // icon colour
    constexpr Rect shutter { 565, 48, 5, 4 }; // near-black
    constexpr Rect label { 564, 54, 7, 5 }; // near-black
    constexpr Rect shutterHole { 566, 49, 2, 2 }; // icon colour
    constexpr Rect labelFace { 565, 55, 5, 3 }; // icon colour
    constexpr Rect leftCorner { 562, 48, 1, 1 }; // near-black
    constexpr Rect rightCorner { 572, 48, 1, 1 }; // near-black
} // namespace SaveIconParts

/** Version label shown while the pointer rests on the logo: right edge, top, height. */
constexpr int versionLabelRight = 680;
constexpr int versionLabelTop = 429;
constexpr int versionLabelHeight = 16;
constexpr int versionLabelMinWidth = 54;

//==============================================================================
/** Animated logo: 60 frames of 88 x 40 in 10 columns and 6 rows, drawn at logoArea. */
constexpr int logoFrameWidth = 88;
constexpr int logoFrameHeight = 40;
constexpr int logoColumns = 10;
constexpr int logoRows = 6;
constexpr int logoFrameCount = 60;

/** The frame to show after the given number of timer ticks (two ticks per frame, 440 a cycle). */
constexpr int logoFrameForTicks (int ticks) noexcept
{
    const int h = (ticks / 2) % 220;
    if (h < 120)
        return h % 10;
    if (h < 170)
        return h - 110;
    return 229 - h;
}

constexpr Rect logoFrameSource (int frame) noexcept
{
    return { (frame % logoColumns) * logoFrameWidth,
             (frame / logoColumns) * logoFrameHeight,
             logoFrameWidth,
             logoFrameHeight };
}

//==============================================================================
/** Envelope display, its infinite-loop glyph and the tuner inside it. */
constexpr Rect envelopeDisplay { 39, 109, 135, 75 };
constexpr Rect infinityGlyph { 134, 130, 32, 18 };
constexpr int handleReach = 4; // a handle is hit within 4 pixels each way

/** The envelope's five points in display coordinates, from the normalised values of
    attack, decay, sustain and release; points 1 to 4 are handles 0 to 3. */
constexpr std::array<juce::Point<int>, 5> envelopePoints (float a, float d, float s, float r) noexcept
{
    const int ax = (int) (30.0f * a);
    const int dx = (int) (32.0f * d);
    const int sy = (int) (65.0f * (1.0f - s));
    const int rx = (int) (32.0f * r);
    const juce::Point<int> p2 { 11 + ax + dx, 4 + sy };
    const int releaseEnd = p2.x + 24 + rx;
    return { { { 3, 71 }, { 7 + ax, 4 }, p2, { p2.x + 20, p2.y }, { releaseEnd < 131 ? releaseEnd : 131, 71 } } };
}

/** Tuner geometry in display coordinates: nine bars 3 wide every 4 pixels from x 93,
    bar j spanning rows 6 + |j - 4| to 14, the marker at rows 2 and 3. */
constexpr int tunerBarLeft = 93;
constexpr int tunerBarPitch = 4;
constexpr int tunerBarWidth = 3;
constexpr int tunerBarBottom = 14;
constexpr int tunerBarCount = 9;

//==============================================================================
/** On-screen keyboard: four octaves, MIDI notes 36 to 83. */
constexpr int firstKeyNote = 36;
constexpr int lastKeyNote = 83;
constexpr int keyTop = 448;
constexpr int whiteKeyWidth = 19, whiteKeyHeight = 51;
constexpr int blackKeyWidth = 12, blackKeyHeight = 32;
constexpr std::array<int, 12> whiteIndexInOctave { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
constexpr std::array<int, 7> whiteKeySemitones { 0, 2, 4, 5, 7, 9, 11 };

constexpr bool isBlackKey (int note) noexcept
{
    const int p = (note - firstKeyNote) % 12;
    return p == 1 || p == 3 || p == 6 || p == 8 || p == 10;
}

constexpr Rect keyBounds (int note) noexcept
{
    const int k = note - firstKeyNote;
    const int x = 140 * (k / 12) + 20 * whiteIndexInOctave[(size_t) (k % 12)];
    return isBlackKey (note) ? Rect { 41 + x, keyTop, blackKeyWidth, blackKeyHeight }
                             : Rect { 27 + x, keyTop, whiteKeyWidth, whiteKeyHeight };
}

/** The colour the panel's dark pixels stay under (red + green + blue), which tells a black
    key's pixels from the white keys beside it. */
constexpr int blackKeyPixelLimit = 320;

/** Pixels lighter than this (red + green + blue) brighten on hover; outlines stay. */
constexpr int hoverOutlineLimit = 89;

//==============================================================================
/** The window at a zoom factor: the base grid times the factor, rounded. */
inline juce::Rectangle<int> windowBounds (float scale) noexcept
{
    return { juce::roundToInt ((float) baseWidth * scale), juce::roundToInt ((float) baseHeight * scale) };
}

/** A window position in base coordinates, rounded to the nearest base pixel. */
inline juce::Point<int> toBase (juce::Point<int> windowPosition, float scale) noexcept
{
    return { juce::roundToInt ((float) windowPosition.x / scale), juce::roundToInt ((float) windowPosition.y / scale) };
}

/** A base rectangle in window coordinates, its position and size each rounded. */
inline juce::Rectangle<int> toWindow (const Rect& area, float scale) noexcept
{
    return { juce::roundToInt ((float) area.x * scale),
             juce::roundToInt ((float) area.y * scale),
             juce::roundToInt ((float) area.width * scale),
             juce::roundToInt ((float) area.height * scale) };
}
} // namespace EditorLayout
