#pragma once

#include <juce_graphics/juce_graphics.h>

/** A mock-up of the whole window put together from the generated pictures the way the editor
    composes them (thumbs, lit switches, value texts, a held key, the name display), for
    judging the artwork without building the editor. `folder` holds the pictures and fonts. */
juce::Image composePreview (const juce::File& folder);
