#pragma once

#include <atomic>

/** What the audio thread (and the loading and state code) publishes for the message thread:
    plain atomics, written without waiting and polled there on a timer. Nothing here posts a
    message.

    - pendingProgram, pendingPresetStep: the preset requests of MIDI program changes and of the
      stepping controllers, served and cleared by the processor's preset-request timer.
    - outputLevelLeft, outputLevelRight: the last block's peak magnitudes, for the meters.
    - detectedPitchHz: the loaded sample's fundamental, for the tuner.
    - presetModified: the sound differs from the preset or state it came from.
*/
struct MessageHandOff
{
    std::atomic<int> pendingProgram { -1 }; // -1: none asked for
    std::atomic<int> pendingPresetStep { 0 }; // steps added up since the last poll

    std::atomic<float> outputLevelLeft { 0.0f }, outputLevelRight { 0.0f };
    std::atomic<float> detectedPitchHz { 0.0f };
    std::atomic<bool> presetModified { false };
};
