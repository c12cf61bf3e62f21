// kettlewax_artgen: draws every bitmap the editor compiles in, and the factory skins.
//
//   kettlewax_artgen --fonts tools/fonts --out resources          write resources/*.png and skins/
//   kettlewax_artgen --fonts tools/fonts --check resources        regenerate into a temporary
//       folder and fail when any committed picture differs, or when the committed TrueType
//       fonts do not draw exactly the glyph tables they were built from.
//   kettlewax_artgen --preview resources mockup.png               the window put together from
//       the committed pictures, for looking at them without the editor.

#include "ArtworkInvariants.h"
#include "FontCheck.h"
#include "LogoArt.h"
#include "PanelArt.h"
#include "Preview.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>
#include <vector>

namespace L = EditorLayout;

namespace
{
struct Picture
{
    juce::String relativePath;
    juce::Image image;
};

// Paired by index with skinSurfaces below: a new skin needs an entry at the same position in both
// arrays, because drawEverything loops over the names and reads the surfaces with the same index.
const char* const skinNames[] = { "Walnut", "Slate", "Ember" };
constexpr LogoArt::Surface skinSurfaces[] = { LogoArt::Surface::walnut,
                                              LogoArt::Surface::slate,
                                              LogoArt::Surface::ember };

// Draws the whole panel and cuts the area out, so that the patch lines up to the pixel with the
// full panel pictures when it is copied over them.
juce::Image stateBitmap (PanelLook look, Art::Rect area, const Art::Fonts& fonts)
{
    return Art::crop (renderPanel (look, fonts), area);
}

std::vector<Picture> drawEverything (const Art::Fonts& fonts)
{
    // Each of these looks sets a single flag, so its patch shows that one state and leaves the
    // rest of the panel at its defaults.
    PanelLook syncOn, fxOn, tuneDown, velocityOn;
    syncOn.syncOn = true;
    fxOn.fxOn = true;
    tuneDown.tuneDown = true;
    velocityOn.velocityOn = true;

    // The order matters: main passes entries 1, 2 and 3 to panelKeepsItsPromises as base,
    // alternative and pressed panel. Insert new pictures after those, or change the indexes there
    // as well.
    std::vector<Picture> pictures {
        { L::Bitmaps::background.fileName, LogoArt::renderBackground (LogoArt::Surface::graphite, fonts) },
        { L::Bitmaps::base.fileName, renderPanel (normalLook(), fonts) },
        { L::Bitmaps::design.fileName, renderPanel (alternativeLook(), fonts) },
        { L::Bitmaps::pressed.fileName, renderPanel (pressedLook(), fonts) },
        { L::Bitmaps::syncOn.fileName, stateBitmap (syncOn, L::delaySyncButton, fonts) },
        { L::Bitmaps::fxButtonsOn.fileName, stateBitmap (fxOn, L::fxButtonsOnArea, fonts) },
        { L::Bitmaps::tuneButtonsDown.fileName, stateBitmap (tuneDown, L::tuneButtonsDownArea, fonts) },
        { L::Bitmaps::logoSheet.fileName, LogoArt::renderLogoSheet (fonts) },
        { L::Bitmaps::velocityOn.fileName, stateBitmap (velocityOn, L::velocityButton, fonts) },
        { L::Bitmaps::infinityOn.fileName, LogoArt::renderInfinityGlyph (true) },
        { L::Bitmaps::infinityOff.fileName, LogoArt::renderInfinityGlyph (false) },
    };

    for (size_t i = 0; i < std::size (skinNames); ++i)
        pictures.push_back (
            { juce::String ("skins/") + skinNames[i] + ".png", LogoArt::renderBackground (skinSurfaces[i], fonts) });

    return pictures;
}

// Matches pictures to the layout's size table by file name and goes on after a mismatch, so one
// run lists every wrong size it finds.
bool sizesAreRight (const std::vector<Picture>& pictures)
{
    bool ok = true;

    for (const auto& spec : L::Bitmaps::all)
    {
        for (const auto& p : pictures)
        {
            if (p.relativePath == spec.fileName
                && (p.image.getWidth() != spec.width || p.image.getHeight() != spec.height))
            {
                std::cerr << spec.fileName << ": drawn " << p.image.getWidth() << " x " << p.image.getHeight()
                          << ", must be " << spec.width << " x " << spec.height << "\n";
                ok = false;
            }
        }
    }

    return ok;
}

// Stops at the first picture that cannot be written; those written before it stay in the folder.
bool writeAll (const std::vector<Picture>& pictures, const juce::File& folder)
{
    for (const auto& p : pictures)
    {
        const auto file = folder.getChildFile (p.relativePath);
        // A relative path may hold a folder, as in "skins/Walnut.png", which has to exist before
        // the stream is opened.
        file.getParentDirectory().createDirectory();
        // A JUCE FileOutputStream appends to an existing file, so without the deletion the new PNG
        // would land behind the old one's bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;

        if (! out.openedOk() || ! png.writeImageToStream (p.image, out))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return false;
        }
    }

    return true;
}

/** Number of pixels that differ between two decoded pictures; -1 when they cannot be compared. */
int countDifferences (const juce::File& a, const juce::File& b)
{
    // Works on decoded pixels rather than file bytes, so a PNG that was merely compressed
    // differently still counts as equal.
    const auto first = juce::ImageFileFormat::loadFrom (a);
    const auto second = juce::ImageFileFormat::loadFrom (b);

    if (! first.isValid() || ! second.isValid() || first.getBounds() != second.getBounds())
        return -1;

    int differences = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            if (first.getPixelAt (x, y).getARGB() != second.getPixelAt (x, y).getARGB())
                ++differences;

    return differences;
}

// The fresh pictures are written and read back instead of being compared in memory. Both sides
// have then been through PNG encoding and decoding, and rounding of translucent colours cannot
// show up as a difference.
bool checkAgainst (const std::vector<Picture>& pictures, const juce::File& committed)
{
    const auto scratch =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kettlewax-artwork", {});

    if (! scratch.createDirectory() || ! writeAll (pictures, scratch))
        return false;

    bool ok = true;
    for (const auto& p : pictures)
    {
        const int differences =
            countDifferences (committed.getChildFile (p.relativePath), scratch.getChildFile (p.relativePath));

        // Also catches the -1 for a pair that cannot be compared. The loop goes on, so each
        // picture that disagrees gets its own line.
        if (differences != 0)
        {
            std::cerr << p.relativePath << ": "
                      << (differences < 0 ? juce::String ("missing, unreadable or of another size")
                                          : juce::String (differences) + " pixels differ")
                      << " (regenerate with the kettlewax_artwork target)\n";
            ok = false;
        }
    }

    scratch.deleteRecursively();
    return ok;
}

// Returns an empty string both when the flag is absent and when nothing follows it; main treats
// the two alike.
juce::String argumentAfter (const juce::StringArray& args, const juce::String& flag)
{
    const int i = args.indexOf (flag);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}

// An absolute path passes through getChildFile unchanged, while a relative one is resolved against
// the working directory.
juce::File absolute (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // Handled before the other options because it needs no glyph tables. The output is read from
    // position 2, which fits the order --preview, folder, file.
    if (args.contains ("--preview") && args.size() == 3)
    {
        const auto mockup = composePreview (absolute (argumentAfter (args, "--preview")));
        const auto file = absolute (args[2]);
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (mockup, out) ? 0 : 1;
    }

    const auto fontFolder = argumentAfter (args, "--fonts");
    const auto outFolder = argumentAfter (args, "--out");
    const auto checkFolder = argumentAfter (args, "--check");

    // The comparison is true when --out and --check are both missing or both given, so exactly one
    // of them gets past this point. Wrong usage exits with 2, a failed run with 1.
    if (fontFolder.isEmpty() || outFolder.isEmpty() == checkFolder.isEmpty())
    {
        std::cerr << "usage: kettlewax_artgen --fonts DIR (--out DIR | --check DIR)\n";
        return 2;
    }

    Art::Fonts fonts;
    if (! fonts.load (absolute (fontFolder)))
    {
        std::cerr << "cannot read the glyph tables in " << fontFolder << "\n";
        return 1;
    }

    const auto pictures = drawEverything (fonts);
    // Runs before either mode, so pictures that break the layout's rules are never written to the
    // output folder. Sizes are tested first, and the panel test is skipped if they are wrong.
    if (! sizesAreRight (pictures)
        || ! panelKeepsItsPromises (pictures[1].image, pictures[2].image, pictures[3].image, std::cerr))
        return 1;

    if (outFolder.isNotEmpty())
        return writeAll (pictures, absolute (outFolder)) ? 0 : 1;

    const auto committed = absolute (checkFolder);
    // Both results are stored before they are combined; with a direct && a picture mismatch would
    // keep the font check from reporting.
    const bool picturesAgree = checkAgainst (pictures, committed);
    const bool fontsAgree = fontsMatchTables (committed, absolute (fontFolder), std::cerr);
    return picturesAgree && fontsAgree ? 0 : 1;
}
