#include "ImageDrawer.h"
#include "EditorArtwork.h"

void ImageDrawer::drawRegion (juce::Graphics& g,
                              const juce::Image& image,
                              juce::Rectangle<int> area,
                              bool lighten) const
{
    if (! image.isValid())
        return;

    drawImageAt (g, image.getClippedImage (area), area.getPosition(), lighten);
}

void ImageDrawer::drawImageAt (juce::Graphics& g,
                               const juce::Image& image,
                               juce::Point<int> topLeft,
                               bool lighten) const
{
    if (! image.isValid())
        return;

    const auto& picture = lighten ? EditorArtwork::lightened (image) : image;

    if (! useShortcuts)
    {
        g.drawImageAt (picture, topLeft.x, topLeft.y);
        return;
    }

    // A scaled image is clipped against the whole clip region, a cost that grows with the
    // window's height; a clip just around the image (with a margin, so it cuts nothing at
    // 50 %) keeps that work to the image's own rows without changing a pixel.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (
        juce::Rectangle<int> (topLeft.x, topLeft.y, picture.getWidth(), picture.getHeight()).expanded (2));
    g.drawImageAt (picture, topLeft.x, topLeft.y);
}
