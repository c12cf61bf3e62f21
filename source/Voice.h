#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/BandLimitedRead.h"

/** One playing voice. The voice engine holds sixteen; voice 0 doubles as the mono voice. */
struct Voice
{
    double position = 0.0; // read position in source samples, fractional
    double currentPitch = 60.0; // MIDI note now sounding (fractional while gliding); double, so a
                                // slow glide still moves by less than a float's step near the target
    float targetPitch = 60.0f; // MIDI note currentPitch glides toward
    int note = -1; // key that releases the voice; -1 for a fade-out copy
    juce::ADSR envelope;
    bool active = false;
    float fadeGain = 1.0f; // extra gain of a voice being cut off
    float fadeStep = 0.0f; // subtracted from fadeGain per sample; 0 = not fading
    float velocityGain = 1.0f;
    bool released = false; // its envelope got a note-off; juce::ADSR does not tell
    // The High read: the copy and kernel it last read with (none yet: no kernel), and the one
    // it is crossfading from, for highFade more output samples.
    dsp::BandLimitedSample::Setup highSetup, highOutgoing;
    int highFade = 0;
};
