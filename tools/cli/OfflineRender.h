#pragma once

#include "Score.h"

#include "PluginProcessor.h"

#include <functional>

/*  Plays a score through the instrument as a host would, without one: fixed-size blocks with
    the events at their sample positions, the score's tempo as the host tempo, then the tail
    until the output falls below the silence threshold (or the tail limit). Everything is
    decided by the inputs, so the same inputs give the same samples.
*/
namespace render
{
struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double maximumTailSeconds = 4.0;
};

/** Below this the tail counts as ended (−90 dBFS). */
constexpr float silenceThreshold = 3.1622777e-5f;

struct RenderStatistics
{
    juce::int64 frames = 0;
    float peak = 0.0f;
};

/** Receives the rendered audio block by block; returns false to stop with a failure. */
using AudioSinkFunction = std::function<bool (const juce::AudioBuffer<float>& audio, int numSamples)>;

/** Called now and then with the fraction done (0..1). */
using ProgressFunction = std::function<void (double fraction)>;

/** The processor must be freshly set up (preset, sample, parameters) and not yet prepared.
    Returns false when the sink refused audio. */
bool renderScore (KettlewaxAudioProcessor& processor,
                  const Score& score,
                  const RenderSettings& settings,
                  const AudioSinkFunction& sink,
                  const ProgressFunction& progress,
                  RenderStatistics& statistics);
} // namespace render
