#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/*  The four steps that prepare every sample before it is installed, in the order the loader
    calls them: normalise, pitch, loop, start offset.

    Free functions without state or locks, run on the loading thread. A buffer built by the
    loader carries one trailing sample past its playable length, so the playable length is
    getNumSamples() - 1. Each step leaves its neutral result (no gain change, pitch 0, no
    loop, offset 0) when the material is too short, too quiet or has no clear period, and
    each does a bounded amount of work whatever the sample's length (the loudness scan and
    the onset search are single linear passes).
*/

/** The gain normaliseLoudness applies: the loudest 50 ms at -14 dB RMS, unless that would lift
    the peak above -6 dBFS. 1 when the buffer is too short or too quiet to measure. */
float loudnessGain (const juce::AudioBuffer<float>& buffer, double sampleRate);

/** Scales the whole buffer in place by loudnessGain. */
void normaliseLoudness (juce::AudioBuffer<float>& buffer, double sampleRate);

/** The fundamental in Hz (25 Hz to a little above C8, at most 0.4 of the rate) from a normalised
    autocorrelation of at most 16384 samples of the mono mix, with octave correction; 0 when
    none was found. */
float detectPitch (const juce::AudioBuffer<float>& buffer, double sampleRate);

/** Cuts a seamless sustain loop from the material 40 % into the sample, resampled to hold the
    pitch the material has there (its tracked mean, never moved to a semitone) when pitchHz > 0,
    so a held note keeps the pitch its attack had. On success the loop holds the buffer's channels and
    loopLength + 1 samples (the last repeats the first); on every early exit loopStart and
    loopLength are 0 and the loop buffer is left as it was. */
void buildSustainLoop (const juce::AudioBuffer<float>& buffer,
                       double sampleRate,
                       float pitchHz,
                       juce::AudioBuffer<float>& loop,
                       int& loopStart,
                       int& loopLength);

/** The pitch in Hz a loop from buildSustainLoop holds when played round and round: the mean of
    local pitches within 6 % of nearHz all along it and across its wrap. 0 when there is no
    loop or nearHz is not positive. */
float loopPitch (const juce::AudioBuffer<float>& loop, int loopLength, double sampleRate, float nearHz);

/** The index at which notes start: 1 ms before the first sample above -50 dB of the peak. */
int findStartOffset (const juce::AudioBuffer<float>& buffer, double sampleRate);
