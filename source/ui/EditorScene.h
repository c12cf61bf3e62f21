#pragma once

#include "EditorParameters.h"
#include "EditorViewState.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Everything one frame of the editor shows, read from the processor when the frame is
    painted: the painting code reads nothing else. */
struct EditorScene
{
    const EditorViewState& view;
    const EditorParameters& parameters;
    const juce::MidiKeyboardState& keyboard; // held keys, from the mouse or MIDI input
    float scale = 1.0f; // the window's zoom factor
    bool presetModified = false;
    juce::String presetName;
    float detectedPitchHz = 0.0f; // for the tuner, 0 when nothing was detected
    int semitoneOffset = 0; // the loaded sample's, for the tuner
};
