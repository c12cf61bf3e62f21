/*
 * Keeps the one table that describes the instrument's parameters, and the lookups into it by row
 * and by live value. The table is built on the first call and stays constant; the layout makes the
 * host parameters from it, and ParameterValues then asks the finished tree for the atomic behind
 * each row. Both lists share one order, so an index found in the table is also the index of the
 * value. That makes the order of construction matter: table, tree, then ParameterValues.
 */
#include "Parameters.h"

const std::vector<ParameterSpec>& parameterTable()
{
    using Unit = ParameterUnit;
    // Short names for 0.0f and 1.0f, so that switch rows read as words; the layout turns them back
    // into a bool by testing for more than 0.5.
    constexpr float on = ParameterSpec::on, off = ParameterSpec::off;

    // Each builder call returns a changed copy, so the calls may come in any order, and a field
    // left out keeps its default: step 0 (no snapping) and, for a ranged row, skew 1 (linear). A
    // skew below 1 gives the low values more of the knob's travel. Attack at half travel is 1 +
    // 3999 * 0.5^(1 / 0.3), about 398 ms, where a linear range would give about 2000 ms.
    static const std::vector<ParameterSpec> table {
        ParameterSpec::ranged (ParamIDs::attack, "Attack", Unit::milliseconds)
            .from (1.0f)
            .to (4000.0f)
            .skewedBy (0.3f)
            .defaultsTo (4.0f),
        ParameterSpec::ranged (ParamIDs::decay, "Decay", Unit::milliseconds)
            .from (1.0f)
            .to (4000.0f)
            .skewedBy (0.3f)
            .defaultsTo (180.0f),
        ParameterSpec::ranged (ParamIDs::sustain, "Sustain", Unit::percent).from (0.0f).to (100.0f).defaultsTo (80.0f),
        ParameterSpec::ranged (ParamIDs::release, "Release", Unit::milliseconds)
            .from (1.0f)
            .to (8000.0f)
            .skewedBy (0.3f)
            .defaultsTo (240.0f),
        ParameterSpec::ranged (ParamIDs::glide, "Glide", Unit::milliseconds)
            .from (0.0f)
            .to (2000.0f)
            .skewedBy (0.4f)
            .defaultsTo (0.0f),
        ParameterSpec::ranged (ParamIDs::tune, "Tune", Unit::semitones)
            .from (-48.0f)
            .to (48.0f)
            .inStepsOf (0.01f)
            .defaultsTo (0.0f),
        ParameterSpec::onOff (ParamIDs::mono, "Mono").defaultsTo (off),
        ParameterSpec::onOff (ParamIDs::velOn, "Velocity").defaultsTo (off),
        ParameterSpec::onOff (ParamIDs::infLoop, "Infinite Loop").defaultsTo (off),
        ParameterSpec::onOff (ParamIDs::fdMode, "Doubler Mode").defaultsTo (on),
        ParameterSpec::ranged (ParamIDs::fdManual, "FD Manual", Unit::percent)
            .from (0.0f)
            .to (100.0f)
            .defaultsTo (35.0f),
        ParameterSpec::ranged (ParamIDs::fdWidth, "FD Width", Unit::percent).from (0.0f).to (100.0f).defaultsTo (50.0f),
        ParameterSpec::ranged (ParamIDs::fdSpeed, "FD Speed", Unit::hertz)
            .from (0.03f)
            .to (20.0f)
            .skewedBy (0.35f)
            .defaultsTo (0.4f),
        ParameterSpec::ranged (ParamIDs::fdRegen, "FD Regen", Unit::percent).from (0.0f).to (95.0f).defaultsTo (40.0f),
        ParameterSpec::ranged (ParamIDs::fdMix, "FD Mix", Unit::percent).from (0.0f).to (100.0f).defaultsTo (50.0f),
        ParameterSpec::onOff (ParamIDs::fdPower, "FD Power").defaultsTo (on),
        ParameterSpec::ranged (ParamIDs::dlTime, "Delay Time", Unit::milliseconds)
            .from (10.0f)
            .to (2000.0f)
            .skewedBy (0.35f)
            .defaultsTo (350.0f),
        ParameterSpec::ranged (ParamIDs::dlFb, "Delay Feedback", Unit::percent)
            .from (0.0f)
            .to (95.0f)
            .defaultsTo (40.0f),
        ParameterSpec::ranged (ParamIDs::dlMix, "Delay Mix", Unit::percent).from (0.0f).to (100.0f).defaultsTo (25.0f),
        ParameterSpec::onOff (ParamIDs::dlPower, "Delay Power").defaultsTo (on),
        ParameterSpec::onOff (ParamIDs::dlSync, "Delay Sync").defaultsTo (off),
        ParameterSpec::ranged (ParamIDs::rvSize, "Reverb Size", Unit::percent)
            .from (0.0f)
            .to (100.0f)
            .defaultsTo (60.0f),
        ParameterSpec::ranged (ParamIDs::rvDamp, "Reverb Damp", Unit::percent)
            .from (0.0f)
            .to (100.0f)
            .defaultsTo (50.0f),
        ParameterSpec::ranged (ParamIDs::rvMix, "Reverb Mix", Unit::percent).from (0.0f).to (100.0f).defaultsTo (20.0f),
        ParameterSpec::onOff (ParamIDs::rvPower, "Reverb Power").defaultsTo (on),
        ParameterSpec::ranged (ParamIDs::wbRate, "Wobble Rate", Unit::hertz)
            .from (0.05f)
            .to (20.0f)
            .skewedBy (0.35f)
            .defaultsTo (2.0f),
        ParameterSpec::ranged (ParamIDs::wbDepth, "Wobble Depth", Unit::percent)
            .from (0.0f)
            .to (100.0f)
            .defaultsTo (50.0f),
        ParameterSpec::ranged (ParamIDs::wbShape, "Wobble Delay", Unit::milliseconds)
            .from (0.0f)
            .to (3000.0f)
            .skewedBy (0.4f)
            .defaultsTo (0.0f),
        ParameterSpec::onOff (ParamIDs::wbPower, "Wobble Power").defaultsTo (on),
        ParameterSpec::onOff (ParamIDs::wbSync, "Wobble Sync").defaultsTo (off),
        ParameterSpec::ranged (ParamIDs::stDrive, "Sat Drive", Unit::decibels).from (0.0f).to (24.0f).defaultsTo (6.0f),
        ParameterSpec::ranged (ParamIDs::stTone, "Sat Tone", Unit::signedPercent)
            .from (-100.0f)
            .to (100.0f)
            .defaultsTo (0.0f),
        ParameterSpec::ranged (ParamIDs::stMix, "Sat Mix", Unit::percent).from (0.0f).to (100.0f).defaultsTo (100.0f),
        ParameterSpec::onOff (ParamIDs::stPower, "Sat Power").defaultsTo (on),
        ParameterSpec::onOff (ParamIDs::mbOn, "Smash").defaultsTo (on),
        ParameterSpec::onOff (ParamIDs::allFx, "All FX").defaultsTo (on),
        ParameterSpec::ranged (ParamIDs::master, "Preamp", Unit::percent).from (0.0f).to (100.0f).defaultsTo (35.0f),
        ParameterSpec::ranged (ParamIDs::cutoff, "Cutoff", Unit::percent).from (0.0f).to (100.0f).defaultsTo (100.0f),
        ParameterSpec::ranged (ParamIDs::pbend, "Pitch Bend", Unit::semitones)
            .from (-12.0f)
            .to (12.0f)
            .inStepsOf (0.01f)
            .defaultsTo (0.0f),
    };
    return table;
}

// Compares text, row by row. The result points into the static table, so it stays valid until the
// program ends and the caller must not delete it.
const ParameterSpec* findParameterSpec (const juce::String& id)
{
    for (auto& spec : parameterTable())
        if (id == spec.id)
            return &spec;

    return nullptr;
}

// Does the tree's lookups by string once, here, so that later reads need none. The atomics belong
// to the tree; only their addresses are kept.
ParameterValues::ParameterValues (const juce::AudioProcessorValueTreeState& tree)
{
    const auto& table = parameterTable();
    values.reserve (table.size());

    for (auto& spec : table)
    {
        auto* value = tree.getRawParameterValue (spec.id);
        jassert (value != nullptr); // the tree was built from another layout
        // Pushed even when null: leaving an entry out would shift each later value onto the wrong
        // row.
        values.push_back (value);
    }
}

// Tries addresses first, then text. Equal addresses mean equal text, so the quick pass cannot pick
// a wrong row, but a miss there proves nothing.
std::atomic<float>* ParameterValues::find (juce::StringRef id) const noexcept
{
    const auto& table = parameterTable();

    // Callers mostly pass the ParamIDs constants the table itself holds.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id.text.getAddress())
            return values[i];

    // Needed for an ID held in other memory, such as the juce::String parameterChanged receives:
    // its characters match a row while its address does not.
    for (size_t i = 0; i < table.size(); ++i)
        if (id == juce::StringRef (table[i].id))
            return values[i];

    return nullptr;
}

// The const covers the stored pointers, not the values behind them, so callers can also write:
// parameterChanged replaces a NaN this way.
std::atomic<float>& ParameterValues::raw (const char* id) const noexcept
{
    auto* value = find (id);
    // Checked in debug builds only, so the ID must be one of the table's; for IDs from outside use
    // find and test for nullptr.
    jassert (value != nullptr);
    return *value;
}
