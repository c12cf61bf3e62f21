#pragma once

#include "state/StateTestSupport.h"

// The saved states and presets kept under tests/fixtures were made by this code from the values
// below (run the disabled GoldenFixtures.DISABLED_Regenerate test to make them again). They must
// keep loading to these values in every later build.
namespace golden
{
inline juce::File folder() { return juce::File (KETTLEWAX_TEST_FIXTURES); }

inline const std::vector<std::pair<const char*, float>>& settings()
{
    static const std::vector<std::pair<const char*, float>> values {
        { ParamIDs::attack, 35.0f },    { ParamIDs::decay, 620.0f },  { ParamIDs::sustain, 55.0f },
        { ParamIDs::release, 1200.0f }, { ParamIDs::glide, 80.0f },   { ParamIDs::tune, 7.25f },
        { ParamIDs::mono, 1.0f },       { ParamIDs::velOn, 1.0f },    { ParamIDs::fdMix, 30.0f },
        { ParamIDs::dlTime, 500.0f },   { ParamIDs::dlSync, 1.0f },   { ParamIDs::rvMix, 40.0f },
        { ParamIDs::wbDepth, 20.0f },   { ParamIDs::stDrive, 12.0f }, { ParamIDs::stTone, -40.0f },
        { ParamIDs::cutoff, 62.0f },    { ParamIDs::master, 50.0f },
    };
    return values;
}

/** The value a fixture must restore for a parameter: its setting, else its default. */
inline float expectedValue (const ParameterSpec& spec)
{
    for (auto& [id, value] : settings())
        if (juce::String (spec.id) == id)
            return value;

    return spec.defaultValue;
}

// The short sample embedded in states and presets.
constexpr double shortRate = 22050.0;
constexpr int shortLength = 11025;
inline juce::AudioBuffer<float> shortSample() { return statetest::makeSignal (2, shortLength, shortRate, 330.0); }

// The long sample (31 s) that a preset refers to beside itself.
constexpr double longRate = 2000.0;
constexpr int longLength = 31 * 2000;
inline juce::AudioBuffer<float> longSample() { return statetest::makeSignal (1, longLength, longRate, 110.0); }

inline juce::File embeddedState() { return folder().getChildFile ("state/embedded-sample.state"); }
inline juce::File plainState() { return folder().getChildFile ("state/plain-sampledata.state"); }
inline juce::File embeddedPreset() { return folder().getChildFile ("presets/Golden Embedded.ktwx"); }
inline juce::File longPreset() { return folder().getChildFile ("presets/Golden Long.ktwx"); }
inline juce::File longSampleFile() { return folder().getChildFile ("presets/Samples/golden-long.wav"); }
} // namespace golden
