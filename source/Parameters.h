#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The instrument's automatable parameters (parameterTable() holds one row for each). The IDs
// are what host states and preset files store, and their order is the order hosts index them
// by: neither may change.
namespace ParamIDs
{
inline constexpr const char* attack = "attack";
inline constexpr const char* decay = "decay";
inline constexpr const char* sustain = "sustain";
inline constexpr const char* release = "release";
inline constexpr const char* glide = "glide";
inline constexpr const char* tune = "tune";
inline constexpr const char* mono = "mono";
inline constexpr const char* velOn = "velOn";
inline constexpr const char* infLoop = "infLoop";
inline constexpr const char* fdMode = "fdMode";
inline constexpr const char* fdManual = "fdManual";
inline constexpr const char* fdWidth = "fdWidth";
inline constexpr const char* fdSpeed = "fdSpeed";
inline constexpr const char* fdRegen = "fdRegen";
inline constexpr const char* fdMix = "fdMix";
inline constexpr const char* fdPower = "fdPower";
inline constexpr const char* dlTime = "dlTime";
inline constexpr const char* dlFb = "dlFb";
inline constexpr const char* dlMix = "dlMix";
inline constexpr const char* dlPower = "dlPower";
inline constexpr const char* dlSync = "dlSync";
inline constexpr const char* rvSize = "rvSize";
inline constexpr const char* rvDamp = "rvDamp";
inline constexpr const char* rvMix = "rvMix";
inline constexpr const char* rvPower = "rvPower";
inline constexpr const char* wbRate = "wbRate";
inline constexpr const char* wbDepth = "wbDepth";
inline constexpr const char* wbShape = "wbShape";
inline constexpr const char* wbPower = "wbPower";
inline constexpr const char* wbSync = "wbSync";
inline constexpr const char* stDrive = "stDrive";
inline constexpr const char* stTone = "stTone";
inline constexpr const char* stMix = "stMix";
inline constexpr const char* stPower = "stPower";
inline constexpr const char* mbOn = "mbOn";
inline constexpr const char* allFx = "allFx";
inline constexpr const char* master = "master";
inline constexpr const char* cutoff = "cutoff";
inline constexpr const char* pbend = "pbend";

/** The effect stages' own power switches, in the chain's order ("All FX" is apart). */
inline constexpr std::array<const char*, 6> stagePowers { fdPower, dlPower, rvPower, wbPower, stPower, mbOn };
} // namespace ParamIDs

/** What a parameter's values are, and so how its texts read and are typed. */
enum class ParameterUnit
{
    onOff, // a switch: "On", "Off"
    milliseconds, // "240ms", "1.5s"
    hertz, // "0.4Hz", "12Hz"
    decibels, // "6dB"
    percent, // "60%"
    signedPercent, // "+0%", "-35%"
    semitones // "+7.25st"
};

/** One row of the parameter table, written with its fields named:

        ParameterSpec::ranged (ParamIDs::attack, "Attack", ParameterUnit::milliseconds)
            .from (1.0f).to (4000.0f).skewedBy (0.3f).defaultsTo (4.0f)
        ParameterSpec::onOff (ParamIDs::mono, "Mono").defaultsTo (off)

    A switch leaves the range fields at zero. */
struct ParameterSpec
{
    const char* id = nullptr;
    const char* name = nullptr;
    bool isBool = false;
    float minimum = 0.0f, maximum = 0.0f, step = 0.0f, skew = 1.0f, defaultValue = 0.0f;
    ParameterUnit unit = ParameterUnit::onOff;

    static constexpr float off = 0.0f, on = 1.0f;

    static constexpr ParameterSpec ranged (const char* id, const char* name, ParameterUnit unit) noexcept
    {
        ParameterSpec spec;
        spec.id = id;
        spec.name = name;
        spec.unit = unit;
        return spec;
    }

    static constexpr ParameterSpec onOff (const char* id, const char* name) noexcept
    {
        ParameterSpec spec;
        spec.id = id;
        spec.name = name;
        spec.isBool = true;
        spec.skew = 0.0f;
        return spec;
    }

    constexpr ParameterSpec from (float value) const noexcept { return with (&ParameterSpec::minimum, value); }
    constexpr ParameterSpec to (float value) const noexcept { return with (&ParameterSpec::maximum, value); }
    constexpr ParameterSpec inStepsOf (float value) const noexcept { return with (&ParameterSpec::step, value); }
    constexpr ParameterSpec skewedBy (float value) const noexcept { return with (&ParameterSpec::skew, value); }
    constexpr ParameterSpec defaultsTo (float value) const noexcept
    {
        return with (&ParameterSpec::defaultValue, value);
    }

private:
    constexpr ParameterSpec with (float ParameterSpec::*field, float value) const noexcept
    {
        auto copy = *this;
        copy.*field = value;
        return copy;
    }
};

/** The whole table in declaration order; the layout, the state code and the tests read it. */
const std::vector<ParameterSpec>& parameterTable();

/** Looks a row up by ID; nullptr when no parameter has that ID. */
const ParameterSpec* findParameterSpec (const juce::String& id);

/** A switch parameter counts as on strictly above one half. */
inline bool isOn (float rawValue) noexcept { return rawValue > 0.5f; }

/** The one way to read a parameter's plain value: the raw-value atomics of every row of the
    table, looked up in the tree once at construction, so no caller searches the tree by string.
    Readers on the audio thread keep the reference raw() gives them (it lives as long as the
    tree); get() and isOn() suit the message thread and the tools. The table must outlive none of
    its readers, and the tree must outlive the table. */
class ParameterValues
{
public:
    explicit ParameterValues (const juce::AudioProcessorValueTreeState& tree);

    /** The raw value of a parameter of the table; asserts on an unknown ID. */
    std::atomic<float>& raw (const char* id) const noexcept;

    /** The raw value, or nullptr when no parameter has that ID (outside input). */
    std::atomic<float>* find (juce::StringRef id) const noexcept;

    float get (const char* id) const noexcept { return raw (id).load (std::memory_order_relaxed); }
    bool isOn (const char* id) const noexcept { return ::isOn (get (id)); }

private:
    std::vector<std::atomic<float>*> values; // parallel to parameterTable()

    JUCE_DECLARE_NON_COPYABLE (ParameterValues)
};
