#pragma once

#include "ControlMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

/** The editor's way to the parameters: reads them as the panel shows them and changes them as
    a user's gesture, so hosts record automation and the sound is marked as modified.

    The editor keeps no copy of any value; everything is read when it is needed. Message
    thread only.
*/
class EditorParameters
{
public:
    explicit EditorParameters (juce::AudioProcessorValueTreeState&);

    juce::RangedAudioParameter* parameter (const char* id) const;

    /** The parameter of a slider row, looked up once. */
    juce::RangedAudioParameter* sliderParameter (size_t row) const noexcept { return sliderParameters[row]; }

    float normalisedValue (const char* id) const;
    float plainValue (const char* id) const;
    bool switchOn (const char* id) const;

    /** The tune in semitones, snapped as the parameter stores it. */
    float tuneSemitones() const;

    EnvelopeDisplay::Shape envelopeShape() const;

    /** What the hit test needs to know; the save icon only takes clicks while it is shown. */
    ControlMap::State controlState (bool saveIconShown) const;

    /** The value text the panel shows for a parameter at a plain value: DELAY TIME and
        WOBBLE RATE as note divisions while synced. */
    juce::String formatValue (const juce::String& parameterId, float plainValue) const;

    /** Every parameter's normalised value, in the processor's order. */
    void collectValues (std::vector<float>&) const;

    /** Sets the parameter to a normalised value inside one change gesture. */
    void change (const char* id, float normalised);
    void toggle (const char* id);

    /** Steps the tune by a semitone or, when fine, a cent, within +-48 semitones; false when
        there is no tune to step. */
    bool stepTune (bool down, bool fine);

private:
    juce::AudioProcessorValueTreeState& tree;

    // Looked up once instead of by name at every paint.
    std::array<juce::RangedAudioParameter*, EditorLayout::sliders.size()> sliderParameters {};

    JUCE_DECLARE_NON_COPYABLE (EditorParameters)
};
