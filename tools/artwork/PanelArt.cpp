/*
 * Draws the complete instrument panel in the state a PanelLook describes. renderPanel starts from
 * a transparent image and lets a Painter fill it panel by panel, taking most positions from
 * EditorLayout. The larger parts are put together from small helpers for tracks, thumbs, plates,
 * buttons and lamps, which paint in layers, so the order of their fill calls decides what stays
 * visible. The three look functions at the end supply the states for the base, alternative and
 * pressed pictures; the generator sets single flags itself for the small patches.
 */
#include "PanelArt.h"

#include <cmath>

using namespace Art;
namespace L = EditorLayout;

namespace
{
// Colours of the controls (the panel's own are in Art::Palette).
constexpr juce::uint32 buttonFace = 0xFF30343A, buttonTop = 0xFF484D55, buttonBottom = 0xFF23262A;
constexpr juce::uint32 buttonText = 0xFF959CA5;
constexpr juce::uint32 litTop = 0xFF6AF0C4, litBottom = 0xFF02A070, litText = 0xFF03231A;
// Used for SMASH alone, the one button drawn with `hot` set.
constexpr juce::uint32 hotFace = 0xFFFF9E2C, hotTop = 0xFFFFCB8A, hotBottom = 0xFFCC7412, hotText = 0xFF2A1404;
constexpr juce::uint32 slot = 0xFF030404, slotCentre = 0xFF0F1113, slotLeft = 0xFF0B0C0E, slotRight = 0xFF4A4F57;
constexpr juce::uint32 tick = 0xFF5A6169, tickMajor = 0xFF838B94;
constexpr juce::uint32 plateFace = 0xFFCDD1CA, plateTop = 0xFFEDEFEA, plateBottom = 0xFF9A9E97;

// Holds references only, so the graphics context, look and fonts must outlive it; renderPanel
// keeps it in a local variable for that reason.
struct Painter
{
    juce::Graphics& g;
    const PanelLook& look;
    const Fonts& fonts;

    //==============================================================================
    void panel (Rect r, const juce::String& title)
    {
        // The outline fills the whole rectangle first and the body is laid over it one pixel
        // further in, which leaves a one-pixel frame.
        fill (g, r, Palette::outline);
        rowGradient (g, r.expanded (-1), Palette::panelTop, Palette::panelBottom);
        bevel (g, r.expanded (-1), Palette::panelLight, Palette::panelShade);

        // An empty title leaves out the whole bar, as the right column wants; its own contents
        // begin higher up.
        if (title.isNotEmpty())
        {
            // The header takes up rows 2 to 19 of the panel: sixteen of bar, one of accent and one
            // of shadow.
            fill (g, { r.x + 2, r.y + 2, r.width - 4, 16 }, Palette::titleBar);
            fill (g, { r.x + 2, r.y + 18, r.width - 4, 1 }, Palette::titleAccent);
            fill (g, { r.x + 2, r.y + 19, r.width - 4, 1 }, Palette::panelShade);
            fill (g, { r.x + 6, r.y + 7, 2, 5 }, Palette::green);
            fonts.small.draw (g, title, r.x + 12, r.y + 6, colour (Palette::titleText));
        }
    }

    void label (const juce::String& text, int centreX, int top, juce::uint32 c = Palette::labelText)
    {
        fonts.small.drawCentred (g, text, centreX, top, colour (c));
    }

    //==============================================================================
    void verticalTrack (const L::SliderRow& row)
    {
        const int x = row.fixed;
        // The slot runs 4 pixels past the travel at both ends, so a thumb at its limit still sits
        // on the track.
        const int top = row.start - 4, bottom = row.end + 4;

        // Eleven marks at every tenth of the travel; the first, middle and last are longer and
        // brighter. Each position is rounded from the full length, so rounding errors do not build
        // up.
        for (int i = 0; i <= 10; ++i)
        {
            const int y = row.start + juce::roundToInt ((float) row.length() * (float) i / 10.0f);
            const bool major = i % 5 == 0;
            const int len = major ? 4 : 3;
            // Left marks end at x - 7 and right ones begin at x + 7. The thumb covers x - 5 to x +
            // 5, so it never hides them.
            fill (g, { x - 5 - len - 1, y, len, 1 }, major ? tickMajor : tick);
            fill (g, { x + 7, y, len, 1 }, major ? tickMajor : tick);
        }

        fill (g, { x - 2, top, 1, bottom - top + 1 }, slotLeft);
        fill (g, { x + 2, top, 1, bottom - top + 1 }, slotRight);
        // The black core is one pixel longer at each end than the edges beside it, and the centre
        // line has to follow it or would be painted over.
        fill (g, { x - 1, top - 1, 3, bottom - top + 3 }, slot);
        fill (g, { x, top, 1, bottom - top + 1 }, slotCentre);

        // The thumb's centre sits 45 pixels above the lower end of the travel. The layout's
        // verticalThumbSource has to lie on a thumb placed this way, which panelKeepsItsPromises
        // tests.
        if (look.thumbs)
            verticalThumb (x, row.end - 45 - 5);
    }

    void horizontalTrack (const L::SliderRow& row)
    {
        const int y = row.fixed;
        const int left = row.start - 5, right = row.end + 5;

        // Five marks at the quarters of the travel, with the ends and the middle as the major
        // ones.
        for (int i = 0; i <= 4; ++i)
        {
            const int x = row.start + juce::roundToInt ((float) row.length() * (float) i / 4.0f);
            const bool major = i % 2 == 0;
            fill (g, { x, y - 9, 1, major ? 3 : 2 }, major ? tickMajor : tick);
            fill (g, { x, y + 7, 1, major ? 3 : 2 }, major ? tickMajor : tick);
        }

        fill (g, { left, y - 2, right - left + 1, 1 }, slotLeft);
        fill (g, { left, y + 2, right - left + 1, 1 }, slotRight);
        fill (g, { left - 1, y - 1, right - left + 3, 3 }, slot);
        fill (g, { left, y, right - left + 1, 1 }, slotCentre);

        // The position comes from the layout's source rectangle and not from `row`, so every
        // horizontal track drawn with this look paints its thumb on the same spot.
        if (look.thumbs)
            horizontalThumb (L::horizontalThumbSource.x, L::horizontalThumbSource.y);
    }

    /** An 11 x 11 fader cap: fully opaque, so the editor can copy it onto any track. */
    void verticalThumb (int centreX, int top)
    {
        const Rect r { centreX - 5, top, 11, 11 };
        // Filling all 11 x 11 pixels first guarantees the cap has no holes, whatever the shading
        // above it covers.
        fill (g, r, Palette::outline);
        rowGradient (g, { r.x + 1, r.y + 1, 9, 4 }, 0xFFEEF1F3, 0xFFC6CBD0);
        rowGradient (g, { r.x + 1, r.y + 6, 9, 4 }, 0xFFB9BEC4, 0xFF8E949A);
        fill (g, { r.x + 1, r.y + 1, 1, 9 }, 0xFFF7F9FA);
        fill (g, { r.x + 9, r.y + 1, 1, 9 }, 0xFF6E747A);
        // Row 5 is the middle of the eleven and marks the exact value. It is drawn last, so it
        // runs across the light and dark side edges.
        fill (g, { r.x + 1, r.y + 5, 9, 1 }, Palette::green);
    }

    void horizontalThumb (int left, int top)
    {
        const Rect r { left, top, 14, 11 };
        // As with the vertical cap, this covers the whole 14 x 11 rectangle before any detail is
        // added.
        fill (g, r, Palette::outline);
        rowGradient (g, { r.x + 1, r.y + 1, 12, 9 }, 0xFFEEF1F3, 0xFF8E949A);
        fill (g, { r.x + 1, r.y + 1, 1, 9 }, 0xFFF7F9FA);
        fill (g, { r.x + 12, r.y + 1, 1, 9 }, 0xFF6E747A);
        fill (g, { r.x + 7, r.y + 1, 1, 9 }, Palette::green);
        fill (g, { r.x + 8, r.y + 1, 1, 9 }, 0xFF5F656B);
    }

    /** The light scale plate that the editor prints a slider's value on. */
    void valuePlate (juce::Point<int> anchor)
    {
        // The 35 columns lie evenly around the anchor, 17 on each side, and the plate starts two
        // rows above it.
        const Rect r { anchor.x - 17, anchor.y - 2, 35, 13 };
        fill (g, r, Palette::outline);
        fill (g, r.expanded (-1), plateFace);
        bevel (g, r.expanded (-1), plateTop, plateBottom);
    }

    void slider (const char* paramID)
    {
        // The row decides everything else: direction, position, caption and whether there is a
        // value plate. Moving a slider is a change to the layout, not to this code.
        const auto& row = L::sliderFor (paramID);
        const juce::String caption (row.caption);

        // A vertical slider has its caption above the track, and may have none. A horizontal one
        // has it centred on the value plate's column.
        if (row.vertical)
        {
            verticalTrack (row);

            if (caption.isNotEmpty())
                label (caption, row.fixed, row.start - 16);
        }
        else
        {
            horizontalTrack (row);
            label (caption, row.valueAnchor.x, row.fixed - 17);
        }

        if (row.hasValueText)
            valuePlate (row.valueAnchor);
    }

    //==============================================================================
    /** A flat latching button face: dark when off, lit when on. */
    void toggleFace (Rect face, const juce::String& caption, bool on, bool hot = false)
    {
        // `hot` only matters while the button is on; switched off, both kinds use the same dark
        // colours.
        const auto top = on ? (hot ? hotTop : litTop) : buttonTop;
        const auto bottom = on ? (hot ? hotBottom : litBottom) : buttonBottom;
        const auto body = on ? (hot ? hotFace : Palette::green) : buttonFace;
        const auto text = on ? (hot ? hotText : litText) : buttonText;

        fill (g, face, body);
        fill (g, { face.x, face.y, face.width, 1 }, top);
        fill (g, { face.x, face.getBottom() - 1, face.width, 1 }, bottom);
        // Centres a text 7 rows high. The VELOCITY button is 14 high, its face 12, so the text
        // starts (12 - 7) / 2 = 2 rows down.
        label (caption, face.x + face.width / 2, face.y + (face.height - 7) / 2, text);
    }

    void toggleButton (Rect r, const juce::String& caption, bool on, bool hot = false)
    {
        fill (g, r, Palette::outline);
        toggleFace (r.expanded (-1), caption, on, hot);
    }

    /** Two latching buttons sharing an outline, the second starting at splitX. */
    void segmentedPair (Rect r,
                        int splitX,
                        const juce::String& first,
                        bool firstOn,
                        const juce::String& second,
                        bool secondOn)
    {
        fill (g, r, Palette::outline);
        // For MONO and POLY, x = 269, width 82 and splitX = 310: the first face covers columns 270
        // to 309 and the second 312 to 349. Columns 310 and 311 stay outline and form the divider.
        toggleFace ({ r.x + 1, r.y + 1, splitX - r.x - 1, r.height - 2 }, first, firstOn);
        toggleFace ({ splitX + 2, r.y + 1, r.getRight() - splitX - 3, r.height - 2 }, second, secondOn);
    }

    void powerLamp (Rect r, bool on)
    {
        for (int y = 0; y < r.height; ++y)
        {
            for (int x = 0; x < r.width; ++x)
            {
                // The centre 5.5 suits a lamp of 12 x 12 pixels; a rectangle of another size would
                // show it off centre.
                const float dx = (float) x - 5.5f, dy = (float) y - 5.5f;
                const float d = std::sqrt (dx * dx + dy * dy);

                // Corners are skipped rather than filled, so the panel's gradient stays visible
                // around the round lamp.
                if (d > 6.2f)
                    continue;

                juce::uint32 c = Palette::outline;

                // Rings from the inside out: the glass up to 4.3, a rim up to 5.2 that also
                // changes with the state, and outline up to 6.2.
                if (d <= 4.3f)
                {
                    // Distance to a point 1.8 pixels up and left of the centre, where the
                    // reflection sits. It is tested before the glow, so it shows in both states.
                    const float highlight = std::sqrt ((dx + 1.8f) * (dx + 1.8f) + (dy + 1.8f) * (dy + 1.8f));

                    if (on)
                        c = highlight < 1.3f ? 0xFFF0FFF9 : (d < 2.6f ? Palette::mint : Palette::green);
                    else
                        c = highlight < 1.3f ? 0xFF3E6B5C : 0xFF1A3A30;
                }
                else if (d <= 5.2f)
                {
                    c = on ? 0xFF0B7555 : 0xFF23262A;
                }

                pixel (g, r.x + x, r.y + y, c);
            }
        }
    }

    /** A raised push button; pressed, it sinks and its content moves down and right. */
    template <typename Content>
    void pushButton (Rect r, bool pressed, Content content)
    {
        // `content` is called once, after the face is painted, and gets the offset and colour for
        // the current state. Callers must add both offsets to their coordinates, or the caption
        // stays put while the button sinks.
        fill (g, r, Palette::outline);
        const auto inner = r.expanded (-1);

        if (pressed)
        {
            fill (g, inner, 0xFF1C1E22);
            bevel (g, inner, 0xFF0E0F11, 0xFF3A3E45);
            content (1, 1, Palette::green);
        }
        else
        {
            rowGradient (g, inner, 0xFF41454C, 0xFF2A2D32);
            bevel (g, inner, 0xFF5E636B, 0xFF18191C);
            content (0, 0, Palette::labelText);
        }
    }

    void triangle (int centreX, int top, bool up, juce::uint32 c)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Rows are 1, 3, 5 and 7 pixels wide when pointing up, and the reverse when pointing
            // down.
            const int half = up ? i : 3 - i;
            fill (g, { centreX - half, top + i, 2 * half + 1, 1 }, c);
        }
    }

    //==============================================================================
    void presetArea()
    {
        const auto box = L::Panels::presetNameDisplay;
        // Three nested layers: outline, bevel and a dark screen two pixels in, with one lighter
        // row at its top.
        fill (g, box, Palette::outline);
        bevel (g, box.expanded (-1), 0xFF0B0C0E, 0xFF3E424A);
        rowGradient (g, box.expanded (-2), 0xFF07150F, 0xFF010302);
        fill (g, { box.x + 2, box.y + 2, box.width - 4, 1 }, 0xFF0C2019);

        const auto upButton = L::fromInclusive (595, 615, 39, 54);
        const auto downButton = L::fromInclusive (595, 615, 56, 70);
        const bool pressed = look.buttonsPressed;
        // Row 55 belongs to neither arrow button. It has to be filled, or a transparent line would
        // remain between them.
        fill (g, L::fromInclusive (595, 615, 55, 55), Palette::outline);
        // Column 605 is the middle of 595 to 615, so the arrow is symmetrical.
        pushButton (upButton, pressed, [&] (int dx, int dy, juce::uint32 c) { triangle (605 + dx, 45 + dy, true, c); });
        pushButton (downButton,
                    pressed,
                    [&] (int dx, int dy, juce::uint32 c) { triangle (605 + dx, 61 + dy, false, c); });

        pushButton (L::Panels::presetsButton,
                    pressed,
                    [&] (int dx, int dy, juce::uint32 c)
                    {
                        label ("PRESETS", 648 + dx, 43 + dy, c);
                        const int fx = 641 + dx, fy = 54 + dy;
                        // A small tab and a box below it. The box is filled with the content
                        // colour and then hollowed out, which leaves a one-pixel border.
                        fill (g, { fx, fy, 6, 2 }, c);
                        fill (g, { fx, fy + 2, 15, 10 }, c);
                        fill (g, { fx + 1, fy + 3, 13, 8 }, pressed ? 0xFF0B3A2B : 0xFF1E2024);
                        fill (g, { fx + 1, fy + 5, 13, 1 }, c);
                    });
    }

    void envelopePanel()
    {
        panel (L::Panels::envelope, "Envelope");

        toggleButton ({ 210, 82, 57, 14 }, "VELOCITY", look.velocityOn);
        // MONO and POLY are separate flags, so a look can light either half or leave both dark.
        segmentedPair ({ 269, 83, 82, 13 }, 310, "MONO", look.monoOn, "POLY", look.polyOn);

        // The bezel lies outside the display rectangle: an outline two pixels out, then a bevel,
        // and the display is filled last so that its full area stays clear.
        const auto displayBezel = L::envelopeDisplay.expanded (2);
        fill (g, displayBezel, Palette::outline);
        bevel (g, displayBezel.expanded (-1), 0xFF0B0C0E, 0xFF4A4E56);
        fill (g, L::envelopeDisplay, Palette::display);

        label ("TUNE", 70, 197);
        // Both buttons follow the single tuneDown flag, so one picture holds the pressed state of
        // the pair.
        for (auto [r, caption] :
             { std::pair<Rect, const char*> { L::tuneDownButton, "-1" }, { L::tuneUpButton, "+1" } })
        {
            // The rectangle and caption are captured as copies under new names, because structured
            // bindings cannot be captured directly before C++20. A raised button passes labelText,
            // which is swapped for the brighter titleText; the pressed green goes through
            // unchanged.
            pushButton (
                r,
                look.tuneDown,
                [&, rect = r, text = caption] (int dx, int dy, juce::uint32 c)
                { label (text, rect.x + 10 + dx, rect.y + 6 + dy, c == Palette::labelText ? Palette::titleText : c); });
        }

        for (auto* id : { ParamIDs::attack, ParamIDs::decay, ParamIDs::sustain, ParamIDs::release, ParamIDs::glide })
            slider (id);
    }

    void flangerPanel()
    {
        panel (L::Panels::flangerDoubler, "Flanger/Doubler");
        // Works like MONO and POLY, with the divider at columns 530 and 531.
        segmentedPair ({ 489, 83, 83, 13 }, 530, "FLANGE", look.flangeOn, "DOUBLE", look.doubleOn);
        powerLamp (L::flangerPowerLamp, look.lampsOn);

        for (auto* id :
             { ParamIDs::fdManual, ParamIDs::fdWidth, ParamIDs::fdSpeed, ParamIDs::fdRegen, ParamIDs::fdMix })
            slider (id);
    }

    // Shared by the four effects that have three sliders. `sync` may be null, which leaves out the
    // SYNC button, as for reverb and saturation.
    void effectPanel (Rect r,
                      const juce::String& title,
                      std::array<const char*, 3> paramIDs,
                      Rect lamp,
                      const Rect* sync)
    {
        panel (r, title);
        powerLamp (lamp, look.lampsOn);

        // The button is drawn one column narrower than its layout rectangle. A patch cut out with
        // the full rectangle therefore ends in a column of plain panel.
        if (sync != nullptr)
            toggleButton ({ sync->x, sync->y, sync->width - 1, sync->height }, "SYNC", look.syncOn);

        for (auto* id : paramIDs)
            slider (id);
    }

    void rightColumn()
    {
        panel (L::Panels::rightColumn, {});

        const auto housing = L::fromInclusive (602, 665, 89, 142);
        fill (g, housing, 0xFF15171A);
        bevel (g, housing, 0xFF0C0D0F, 0xFF3A3E45);
        // Both effect buttons follow fxOn, so one rendering lights the two and a single patch can
        // hold them.
        toggleButton (L::allFxButton, "ALLFX", look.fxOn);
        toggleButton (L::smashButton, "SMASH", look.fxOn, true);

        label ("CUT", 617, 157);
        label ("OFF", 617, 166);
        label ("PRE", 650, 157);
        label ("AMP", 650, 166);
        slider (ParamIDs::cutoff);
        slider (ParamIDs::master);

        // A dark row directly above a light one reads as an engraved line.
        fill (g, L::fromInclusive (600, 668, 285, 285), Palette::grooveDark);
        fill (g, L::fromInclusive (600, 668, 286, 286), Palette::grooveLight);
        label ("OUT", 635, 294, Palette::titleText);

        const auto meters = L::fromInclusive (623, 646, 314, 418);
        fill (g, meters, Palette::outline);
        bevel (g, meters.expanded (-1), 0xFF0B0C0E, 0xFF4A4E56);
        fill (g, meters.expanded (-2), 0xFF050606);

        // Three rows of unlit segment and one of gap, repeated from the top of each bar.
        for (auto bar : { L::meterLeftBar, L::meterRightBar })
            for (int y = bar.y; y < bar.getBottom(); ++y)
                fill (g, { bar.x, y, bar.width, 1 }, (y - bar.y) % 4 == 3 ? 0xFF030806 : 0xFF0A2219);

        for (int db = 0; db <= 40; db += 10)
        {
            // 40 dB take up 96 rows, so 10 dB are 24 rows and each mark falls on the first row of
            // a segment. The limit keeps the last mark inside the bar.
            const int y = juce::jmin (L::meterLeftBar.y + juce::roundToInt (96.0f * (float) db / 40.0f),
                                      L::meterLeftBar.getBottom() - 1);
            fill (g, { 633, y, 3, 1 }, db % 20 == 0 ? tickMajor : tick);
        }

        // Right-aligned: the text's width is subtracted from 620, so numbers of different length
        // end at the same column beside the meter.
        const auto right = [&] (const juce::String& text, int top)
        { fonts.small.draw (g, text, 620 - fonts.small.textWidth (text), top, colour (tick)); };
        right ("0", 316);
        right ("-20", 364);
        right ("-40", 411);
        label ("L", 628, 421);
        label ("R", 641, 421);
    }

    //==============================================================================
    void keyboard()
    {
        const auto area = L::Panels::keyboard;
        fill (g, area, Palette::outline);
        rowGradient (g, { area.x + 1, area.y + 1, area.width - 2, 6 }, 0xFF143A2E, 0xFF0A1F18);
        fill (g, { area.x + 1, area.y + 7, area.width - 2, 1 }, 0xFF000000);

        // White keys must be finished before the black ones, because a white key fills its whole
        // rectangle, including the part a black key covers.
        for (int note = L::firstKeyNote; note <= L::lastKeyNote; ++note)
            if (! L::isBlackKey (note))
                whiteKey (L::keyBounds (note), look.keysPressed);

        for (int note = L::firstKeyNote; note <= L::lastKeyNote; ++note)
            if (L::isBlackKey (note))
                blackKey (L::keyBounds (note), look.keysPressed);
    }

    void whiteKey (Rect r, bool down)
    {
        // Every pixel stays well above the dark limit, so the editor can tell white from black.
        const int lip = down ? 3 : 5;
        // Face, one bright edge row and the front lip add up to the full height. Raised, the lip
        // takes 5 rows with its edge; pressed it takes 3, so the key seems to sink.
        const Rect face { r.x, r.y, r.width, r.height - lip };

        if (down)
        {
            rowGradient (g, face, 0xFF9CC9B6, 0xFFCFEBDF);
            // The darkest colour used here: its channels add up to 134 + 179 + 160 = 473, against
            // a limit of 320. A new shade should keep a similar distance.
            fill (g, { r.x, r.y, r.width, 2 }, 0xFF86B3A0);
        }
        else
        {
            rowGradient (g, face, 0xFFF4F2EA, 0xFFDAD6CA);
        }

        // The side edges go over the gradient and stop at the lip, which is drawn separately
        // below.
        fill (g, { r.x, r.y, 1, face.height }, down ? 0xFFB6DDCD : 0xFFFCFBF7);
        fill (g, { r.getRight() - 1, r.y, 1, face.height }, down ? 0xFF8DB5A4 : 0xFFB8B3A5);
        fill (g, { r.x, face.getBottom(), r.width, 1 }, down ? 0xFFE2F5EC : 0xFFFBFAF5);
        rowGradient (g,
                     { r.x, face.getBottom() + 1, r.width, lip - 1 },
                     down ? 0xFFA9CDBD : 0xFFC9C4B6,
                     down ? 0xFF8FB3A3 : 0xFFA8A396);
    }

    void blackKey (Rect r, bool down)
    {
        // Every pixel stays at or under the dark limit (red + green + blue <= 320).
        const int front = down ? 4 : 6;
        // What the later layers leave free, mainly the outer columns, stays in this near-black and
        // separates the key from the white ones beside it.
        fill (g, r, 0xFF050506);
        // The heights add up to the key: height - front - 1 rows of surface, one highlight row and
        // `front` rows of front. Pressed, the front shrinks from 6 rows to 4.
        const Rect top { r.x + 1, r.y, r.width - 2, r.height - front - 1 };
        rowGradient (g, top, down ? 0xFF0C4434 : 0xFF1C1E22, down ? 0xFF12765A : 0xFF2A2D33);
        fill (g, { top.x, top.y, 1, top.height }, down ? 0xFF1A8F6A : 0xFF3C4047);
        // In the raised state this is the key's brightest line, with a sum of 78 + 82 + 90 = 250.
        fill (g, { top.x + 1, top.getBottom(), top.width - 1, 1 }, down ? 0xFF3FD6A4 : 0xFF4E525A);
        rowGradient (g,
                     { r.x + 1, top.getBottom() + 1, r.width - 2, front },
                     down ? 0xFF0F5A44 : 0xFF25282D,
                     down ? 0xFF072A1F : 0xFF111215);
    }
};
} // namespace

juce::Image renderPanel (const PanelLook& look, const Fonts& fonts)
{
    // Cleared to transparent, and whatever no panel covers stays so. That is what the check for
    // opacity exactly within the panel regions expects.
    juce::Image image (juce::Image::ARGB, L::baseWidth, L::baseHeight, true);
    juce::Graphics g (image);
    Painter p { g, look, fonts };

    p.presetArea();
    p.envelopePanel();
    p.flangerPanel();
    p.rightColumn();
    // Delay and wobble both pass a sync rectangle and follow the same syncOn flag; the patch for
    // the lit button is cut from the delay panel.
    p.effectPanel (L::Panels::delay,
                   "Delay",
                   { ParamIDs::dlTime, ParamIDs::dlFb, ParamIDs::dlMix },
                   L::delayPowerLamp,
                   &L::delaySyncButton);
    p.effectPanel (L::Panels::reverb,
                   "Reverb",
                   { ParamIDs::rvSize, ParamIDs::rvDamp, ParamIDs::rvMix },
                   L::reverbPowerLamp,
                   nullptr);
    p.effectPanel (L::Panels::wobble,
                   "Wobble",
                   { ParamIDs::wbRate, ParamIDs::wbDepth, ParamIDs::wbShape },
                   L::wobblePowerLamp,
                   &L::wobbleSyncButton);
    p.effectPanel (L::Panels::saturation,
                   "Saturation",
                   { ParamIDs::stDrive, ParamIDs::stTone, ParamIDs::stMix },
                   L::saturationPowerLamp,
                   nullptr);
    p.keyboard();
    return image;
}

// PanelLook's own defaults make up the base picture, so changing a default there changes every
// picture that starts from it.
PanelLook normalLook() { return {}; }

PanelLook alternativeLook()
{
    // The one look that turns the thumbs on, so the editor's copies of them have to come from this
    // picture. It lights the second half of each button pair.
    PanelLook look;
    look.thumbs = true;
    look.polyOn = look.doubleOn = true;
    look.lampsOn = look.syncOn = look.velocityOn = look.fxOn = true;
    return look;
}

PanelLook pressedLook()
{
    // Lights the first halves, MONO and FLANGE, which the alternative look leaves dark; between
    // them the two pictures show each half lit. Thumbs and lamps are not set here.
    PanelLook look;
    look.monoOn = look.flangeOn = true;
    look.buttonsPressed = look.tuneDown = look.keysPressed = true;
    return look;
}
