/*
 * Holds the parameter table and the lookups built on it. ParameterValues walks the table once and
 * stores one atomic pointer per row, so a row's index is also the index of its value. That pairing
 * works because the table is never changed after it is built. find() turns an ID into such an
 * index, and raw() adds the demand that the ID exists.
 */
#include "Parameters.h"

// Built on the first call and shared from then on, so references and row pointers stay valid. A
// step of 0 leaves the value continuous, while 0.01 snaps it. A skew below 1 gives low values more
// of the travel: Attack at half travel is 1 + 3999 * 0.5^(1 / 0.3), about 398 instead of 2000.5.
const std::vector<ParameterSpec>& parameterTable()
{
    //                                id                  name              bool   min    max     step  skew  default
    static const std::vector<ParameterSpec> table {
        { ParamIDs::attack, "Attack", false, 1.0f, 4000.0f, 0.0f, 0.3f, 4.0f },
        { ParamIDs::decay, "Decay", false, 1.0f, 4000.0f, 0.0f, 0.3f, 180.0f },
        { ParamIDs::sustain, "Sustain", false, 0.0f, 100.0f, 0.0f, 1.0f, 80.0f },
        { ParamIDs::release, "Release", false, 1.0f, 8000.0f, 0.0f, 0.3f, 240.0f },
        { ParamIDs::glide, "Glide", false, 0.0f, 2000.0f, 0.0f, 0.4f, 0.0f },
        { ParamIDs::tune, "Tune", false, -48.0f, 48.0f, 0.01f, 1.0f, 0.0f },
        { ParamIDs::mono, "Mono", true, 0, 0, 0, 0, 0.0f },
        { ParamIDs::velOn, "Velocity", true, 0, 0, 0, 0, 0.0f },
        { ParamIDs::infLoop, "Infinite Loop", true, 0, 0, 0, 0, 0.0f },
        { ParamIDs::fdMode, "Doubler Mode", true, 0, 0, 0, 0, 1.0f },
        { ParamIDs::fdManual, "FD Manual", false, 0.0f, 100.0f, 0.0f, 1.0f, 35.0f },
        { ParamIDs::fdWidth, "FD Width", false, 0.0f, 100.0f, 0.0f, 1.0f, 50.0f },
        { ParamIDs::fdSpeed, "FD Speed", false, 0.03f, 20.0f, 0.0f, 0.35f, 0.4f },
        { ParamIDs::fdRegen, "FD Regen", false, 0.0f, 95.0f, 0.0f, 1.0f, 40.0f },
        { ParamIDs::fdMix, "FD Mix", false, 0.0f, 100.0f, 0.0f, 1.0f, 50.0f },
        { ParamIDs::fdPower, "FD Power", true, 0, 0, 0, 0, 1.0f },
        { ParamIDs::dlTime, "Delay Time", false, 10.0f, 2000.0f, 0.0f, 0.35f, 350.0f },
        { ParamIDs::dlFb, "Delay Feedback", false, 0.0f, 95.0f, 0.0f, 1.0f, 40.0f },
        { ParamIDs::dlMix, "Delay Mix", false, 0.0f, 100.0f, 0.0f, 1.0f, 25.0f },
        { ParamIDs::dlPower, "Delay Power", true, 0, 0, 0, 0, 1.0f },
        { ParamIDs::dlSync, "Delay Sync", true, 0, 0, 0, 0, 0.0f },
        { ParamIDs::rvSize, "Reverb Size", false, 0.0f, 100.0f, 0.0f, 1.0f, 60.0f },
        { ParamIDs::rvDamp, "Reverb Damp", false, 0.0f, 100.0f, 0.0f, 1.0f, 50.0f },
        { ParamIDs::rvMix, "Reverb Mix", false, 0.0f, 100.0f, 0.0f, 1.0f, 20.0f },
        { ParamIDs::rvPower, "Reverb Power", true, 0, 0, 0, 0, 1.0f },
        { ParamIDs::wbRate, "Wobble Rate", false, 0.05f, 20.0f, 0.0f, 0.35f, 2.0f },
        { ParamIDs::wbDepth, "Wobble Depth", false, 0.0f, 100.0f, 0.0f, 1.0f, 50.0f },
        { ParamIDs::wbShape, "Wobble Delay", false, 0.0f, 3000.0f, 0.0f, 0.4f, 0.0f },
        { ParamIDs::wbPower, "Wobble Power", true, 0, 0, 0, 0, 1.0f },
        { ParamIDs::wbSync, "Wobble Sync", true, 0, 0, 0, 0, 0.0f },
        { ParamIDs::stDrive, "Sat Drive", false, 0.0f, 24.0f, 0.0f, 1.0f, 6.0f },
        { ParamIDs::stTone, "Sat Tone", false, -100.0f, 100.0f, 0.0f, 1.0f, 0.0f },
        { ParamIDs::stMix, "Sat Mix", false, 0.0f, 100.0f, 0.0f, 1.0f, 100.0f },
        { ParamIDs::stPower, "Sat Power", true, 0, 0, 0, 0, 1.0f },
        { ParamIDs::mbOn, "Smash", true, 0, 0, 0, 0, 1.0f },
        { ParamIDs::allFx, "All FX", true, 0, 0, 0, 0, 1.0f },
        { ParamIDs::master, "Preamp", false, 0.0f, 100.0f, 0.0f, 1.0f, 35.0f },
        { ParamIDs::cutoff, "Cutoff", false, 0.0f, 100.0f, 0.0f, 1.0f, 100.0f },
        { ParamIDs::pbend, "Pitch Bend", false, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f },
    };
    return table;
}

// Compares the text, not the address, row by row; the result points into the shared table, so
// callers must not delete it.
const ParameterSpec* findParameterSpec (const juce::String& id)
{
    for (auto& spec : parameterTable())
        if (id == spec.id)
            return &spec;

    return nullptr;
}

ParameterValues::ParameterValues (const juce::AudioProcessorValueTreeState& tree)
{
    const auto& table = parameterTable();
    values.reserve (table.size());

    for (auto& spec : table)
    {
        // The search by string happens here, once per row; an ID the tree lacks gives nullptr.
        auto* value = tree.getRawParameterValue (spec.id);
        jassert (value != nullptr); // the tree was built from another layout
        // Stored even when null: skipping a row would shift every later value onto the wrong
        // parameter.
        values.push_back (value);
    }
}

// Tries addresses in a first pass over the rows, which spares the text comparisons for the usual
// callers; an unknown ID goes through both passes.
std::atomic<float>* ParameterValues::find (juce::StringRef id) const noexcept
{
    const auto& table = parameterTable();

    // Callers mostly pass the ParamIDs constants the table itself holds.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id.text.getAddress())
            return values[i];

    // An ID held in a juce::String can have the right text at another address, so the content
    // decides here. Case counts: "velon" does not find "velOn".
    for (size_t i = 0; i < table.size(); ++i)
        if (id == juce::StringRef (table[i].id))
            return values[i];

    return nullptr;
}

// The ID must name a row, since the pointer is dereferenced and jassert checks only in debug
// builds; IDs from outside belong in find(). The const covers the list of pointers, not the
// values, so callers can store through the reference.
std::atomic<float>& ParameterValues::raw (const char* id) const noexcept
{
    auto* value = find (id);
    jassert (value != nullptr);
    return *value;
}
