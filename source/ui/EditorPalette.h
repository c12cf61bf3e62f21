#pragma once

#include <juce_graphics/juce_graphics.h>

/** The few colours the editor draws itself; everything else comes from the bitmaps. */
namespace EditorPalette
{
inline const juce::Colour green { 0xff04cf90 }; // meters, displays, drop frame, save icon
inline const juce::Colour mint { 0xff9cffdc }; // save icon under the mouse, version label
inline const juce::Colour labelBox { 0xdd101014 }; // version label background
inline const juce::Colour textShadow { 0xffafafaf }; // value texts, offset by one pixel
inline const juce::Colour ink { 0xff030303 }; // value texts, save icon details
inline const juce::Colour veil { 0x8cdbdbdb }; // over the effects while ALLFX is off
inline const juce::Colour orange { 0xffff9e2c }; // tuner: out of tune
inline const juce::Colour dimGrey { 0xff3a3a3a }; // tuner: unlit parts
} // namespace EditorPalette
