#pragma once

#include <juce_core/juce_core.h>

/*  The record the generator leaves beside the presets (factory-manifest.json in the factory
    root): for every preset, the note its check plays and the frequency that note must sound
    at. Not a preset itself, so the instrument never lists it.
*/
namespace factory
{
struct ManifestEntry
{
    juce::String file; // relative to the factory root, with '/' separators
    juce::String name, folder, sampleName, skin;
    int samplePitch = 0; // MIDI note the sample was synthesised at
    double sampleHz = 0.0;
    double sampleSeconds = 0.0;
    float tune = 0.0f; // semitones, as saved
    int note = 0; // the note to play
    double intendedHz = 0.0; // what that note sounds at
};

inline const char* const manifestFileName = "factory-manifest.json";

bool writeManifest (const juce::File& file, const juce::Array<ManifestEntry>& entries);
bool readManifest (const juce::File& file, juce::Array<ManifestEntry>& entries);
} // namespace factory
