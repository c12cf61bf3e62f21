#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What the instrument's window may read and change, and nothing more: the window (and the
    standalone application's file opening) reaches the instrument only through this, so the
    processor's parts stay its own.

    Message thread only, apart from what the notes say. The reads are the values the audio
    thread and a state restore publish; the window polls them.
*/
class InstrumentForEditor
{
public:
    virtual ~InstrumentForEditor() = default;

    /** The parameter tree: the window changes a parameter through its parameter object,
        inside a change gesture, as a host would. */
    virtual juce::AudioProcessorValueTreeState& parameterTree() noexcept = 0;

    /** The held keys: the on-screen keyboard plays through it and shows what MIDI holds. */
    virtual juce::MidiKeyboardState& keyboard() noexcept = 0;

    //==============================================================================
    // What the window shows.
    virtual bool isPresetModified() const noexcept = 0;
    virtual float outputLevelLeft() const noexcept = 0;
    virtual float outputLevelRight() const noexcept = 0;
    virtual float detectedPitchHz() const noexcept = 0; // 0 when nothing was detected
    virtual int semitoneOffset() const noexcept = 0; // the loaded sample's
    virtual juce::String getPresetName() const = 0;
    virtual juce::String getPresetFile() const = 0;
    virtual juce::String getSampleName() const = 0;
    virtual juce::String getSkin() const = 0;

    /** Moves on whenever the skin may have changed, also by a state restore. */
    virtual int skinVersion() const noexcept = 0;

    /** The window's zoom factor, kept with the host's state. */
    virtual float getGuiScale() const noexcept = 0;
    virtual void setGuiScale (float newScale) noexcept = 0;

    //==============================================================================
    // What the window may change.
    virtual void loadSampleFromFile (const juce::File& file) = 0;
    virtual void setPresetName (const juce::String& name) = 0;

    /** See PresetLibrary: each returns false when no preset was loaded. */
    virtual bool stepPreset (int count) = 0;
    virtual bool loadPresetAt (int index, int direction) = 0;
    virtual bool loadPresetFile (const juce::File& file, bool isFactory) = 0;
    virtual int currentPresetIndex() const noexcept = 0;
    virtual bool savePresetTo (const juce::File& file) = 0;

    /** Takes the skin (empty for the default) and counts that as a change of the sound,
        even when it is the current one. */
    virtual void chooseSkin (const juce::String& name) = 0;

    /** The band-limited read instead of the linear one; switching it is a change of the sound. */
    virtual bool readsInHighQuality() const noexcept = 0;
    virtual void toggleHighQuality() = 0;
};
