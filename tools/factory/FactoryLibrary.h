#pragma once

#include "FactorySounds.h"

#include <vector>

/*  What ships in the factory folder: one recipe per preset, saying how its sample is made and
    how the instrument is set around it. The writer starts every preset from the instrument's
    defaults with the whole effect section switched off (and velocity, mono and the infinite
    loop off), so each recipe names exactly the stages it uses. The tune is set so that keys
    play their own pitch: a sample made at MIDI note p gets tune 48 - p, because the instrument
    plays a loaded sample at its recorded pitch on note 48.
*/
namespace factory
{
struct Setting
{
    const char* id;
    float value; // plain value, as the parameter shows it
};

struct PresetRecipe
{
    const char* folder; // subfolder of "Factory Presets"
    const char* name; // the preset's file name without ".ktwx"
    const char* sampleName; // the embedded sample's name
    int samplePitch; // MIDI note the sample is synthesised at
    int channels;
    double seconds; // sample length; at most 30 s, so it is embedded
    sounds::Function sound;
    int testNote; // the note the library check plays
    const char* skin; // "" for the built-in look; used only when the skin ships
    std::vector<Setting> settings;
};

/** Every factory preset, in no particular order (the instrument sorts by name). */
const std::vector<PresetRecipe>& factoryLibrary();

/** The plain value of a tempo-sync knob (delay time or wobble rate) whose position selects
    the division with this label, e.g. "1/8.". */
float syncKnob (const char* id, const char* label);
} // namespace factory
