/*
 * Reads and changes parameters by ID through the processor's value tree, which stays the only
 * place a value lives. Queries go through parameter(), and an unknown ID reads as 0 instead of
 * failing. Slider rows take a shorter path, through pointers stored by the constructor. Writes are
 * wrapped in a begin and end gesture pair, so a host sees each one as a complete edit.
 */
#include "EditorParameters.h"
#include "ValueFormatting.h"

namespace
{
constexpr float tuneLimit = 48.0f;
} // namespace

EditorParameters::EditorParameters (juce::AudioProcessorValueTreeState& parameterTree) : tree (parameterTree)
{
    // An ID the tree does not know leaves a null pointer in its row, so controlState tests each
    // entry before reading it.
    for (size_t row = 0; row < EditorLayout::sliders.size(); ++row)
        sliderParameters[row] = parameter (EditorLayout::sliders[row].paramID);
}

juce::RangedAudioParameter* EditorParameters::parameter (const char* id) const { return tree.getParameter (id); }

float EditorParameters::normalisedValue (const char* id) const
{
    if (auto* p = parameter (id))
        return p->getValue();

    return 0.0f;
}

float EditorParameters::plainValue (const char* id) const
{
    if (auto* p = parameter (id))
        return p->convertFrom0to1 (p->getValue());

    return 0.0f;
}

bool EditorParameters::switchOn (const char* id) const { return normalisedValue (id) > 0.5f; }

float EditorParameters::tuneSemitones() const
{
    if (auto* p = parameter (ParamIDs::tune))
    {
        const auto& range = p->getNormalisableRange();
        return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue())));
    }

    return 0.0f;
}

EnvelopeDisplay::Shape EditorParameters::envelopeShape() const
{
    return { normalisedValue (ParamIDs::attack),
             normalisedValue (ParamIDs::decay),
             normalisedValue (ParamIDs::sustain),
             normalisedValue (ParamIDs::release) };
}

ControlMap::State EditorParameters::controlState (bool saveIconShown) const
{
    ControlMap::State state;

    for (size_t row = 0; row < sliderParameters.size(); ++row)
        state.sliderValues[row] = sliderParameters[row] != nullptr ? sliderParameters[row]->getValue() : 0.0f;

    state.envelope = envelopeShape();
    state.saveIconShown = saveIconShown;
    return state;
}

juce::String EditorParameters::formatValue (const juce::String& parameterId, float plain) const
{
    const bool synced = (parameterId == ParamIDs::dlTime && switchOn (ParamIDs::dlSync))
                        || (parameterId == ParamIDs::wbRate && switchOn (ParamIDs::wbSync));
    return ValueFormatting::formatValue (parameterId, plain, normalisedValue (parameterId.toRawUTF8()), synced);
}

void EditorParameters::collectValues (std::vector<float>& values) const
{
    // Appends without clearing, so the caller passes an empty vector when index i is to match
    // parameter i.
    for (auto* p : tree.processor.getParameters())
        values.push_back (p->getValue());
}

void EditorParameters::change (const char* id, float normalised)
{
    if (auto* p = parameter (id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }
}

// Writes the end opposite to the present side of 0.5: 0.3 goes to 1, while 0.7 goes to 0.
void EditorParameters::toggle (const char* id) { change (id, switchOn (id) ? 0.0f : 1.0f); }

bool EditorParameters::stepTune (bool down, bool fine)
{
    auto* p = parameter (ParamIDs::tune);

    if (p == nullptr)
        return false;

    const auto& range = p->getNormalisableRange();
    const auto step = (fine ? 0.01f : 1.0f) * (down ? -1.0f : 1.0f);
    // The limit is applied in semitones before snapping: a coarse step up from 47.5 aims at 48.5
    // and ends at 48, a fine step down aims at 47.49.
    const auto target = juce::jlimit (-tuneLimit, tuneLimit, tuneSemitones() + step);

    p->beginChangeGesture();
    p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (target)));
    p->endChangeGesture();
    return true;
}
