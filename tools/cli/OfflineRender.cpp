#include "OfflineRender.h"
#include "KettlewaxProcessorProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace render
{
namespace
{
    struct ScorePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }
        PositionInfo position;
    };

    juce::int64 frameOf (double seconds, double sampleRate)
    {
        return (juce::int64) std::llround (seconds * sampleRate);
    }

    /** How long the output must stay silent before the tail is over: echoes of the delay
        arrive after quiet gaps as long as its time. */
    double silenceHoldSeconds (const ParameterValues& values, const Score& score)
    {
        constexpr double base = 0.1;
        const bool delaySounds =
            values.isOn (ParamIDs::allFx) && values.isOn (ParamIDs::dlPower) && values.get (ParamIDs::dlMix) > 0.0f;
        if (! delaySounds)
            return base;

        if (values.isOn (ParamIDs::dlSync))
            return base
                   + 4.0 * 60.0
                         / juce::jlimit (20.0, 300.0, score.bpmAt (score.end)); // the longest division, a whole note

        return base + values.get (ParamIDs::dlTime) * 0.001;
    }

    /** Adds an event after every event already in the buffer, which MidiBuffer::addEvent
        does only after walking the whole buffer: a score whose events fall at one instant
        would take time quadratic in their number. The bytes are laid out as addEvent lays
        them (JUCE 7: the frame as int32, the size as uint16, the message). */
    void appendEvent (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int frame)
    {
        const int size = message.getRawDataSize();
        if (size <= 0 || size > (int) std::numeric_limits<juce::uint16>::max())
            return;

        auto& data = buffer.data;
        const int offset = data.size();
        data.insertMultiple (offset, 0, (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + size);
        auto* d = data.begin() + offset;
        juce::writeUnaligned<juce::int32> (d, frame);
        juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) size);
        std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), message.getRawData(), (size_t) size);
    }

    float peakOf (const juce::AudioBuffer<float>& audio, int start, int numSamples)
    {
        float peak = 0.0f;
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            peak = std::max (peak, audio.getMagnitude (channel, start, numSamples));
        return peak;
    }

    /** The last frame of the block at or above the threshold, or -1. */
    int lastAudibleFrame (const juce::AudioBuffer<float>& audio, int numSamples)
    {
        for (int i = numSamples; --i >= 0;)
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                if (std::abs (audio.getSample (channel, i)) >= silenceThreshold)
                    return i;
        return -1;
    }
} // namespace

bool renderScore (KettlewaxAudioProcessor& processor,
                  const Score& score,
                  const RenderSettings& settings,
                  const AudioSinkFunction& sink,
                  const ProgressFunction& progress,
                  RenderStatistics& statistics)
{
    const double rate = settings.sampleRate;
    const int blockSize = settings.blockSize;

    ScorePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const juce::int64 notesEnd = frameOf (score.end, rate);
    const juce::int64 tailLimit = frameOf (settings.maximumTailSeconds, rate);
    const juce::int64 silenceHold = frameOf (silenceHoldSeconds (partsOf (processor).parameterValues, score), rate);
    const double expectedFrames = (double) (notesEnd + tailLimit) + 1.0; // the tail may end sooner

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    size_t nextEvent = 0;
    juce::int64 position = 0;

    auto renderBlock = [&] (int numSamples)
    {
        while (nextEvent < score.events.size())
        {
            const auto& event = score.events[nextEvent];
            const auto frame = std::max (frameOf (event.seconds, rate), position);
            if (frame >= position + numSamples)
                break;
            appendEvent (midi, event.message, (int) (frame - position));
            ++nextEvent;
        }

        const double seconds = (double) position / rate;
        auto& info = playHead.position;
        info.setIsPlaying (true);
        info.setBpm (score.bpmAt (seconds));
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (score.quartersAt (seconds));

        block.setSize (2, numSamples, false, false, true);
        block.clear();
        processor.processBlock (block, midi);
        midi.clear();

        // Program changes and preset stepping load presets on the message thread in a
        // host; here they load between blocks, at a fixed place in the audio.
        if (partsOf (processor).handOff.pendingProgram.load() >= 0
            || partsOf (processor).handOff.pendingPresetStep.load() != 0)
            processor.handlePresetRequests();

        position += numSamples;
        if (progress)
            progress (std::min (1.0, (double) position / expectedFrames));
    };

    statistics = {};

    // The notes, up to the end of the last one (plus whatever events share its frame).
    while (position < notesEnd || nextEvent < score.events.size())
    {
        const int numSamples = (int) std::min<juce::int64> (blockSize, std::max<juce::int64> (1, notesEnd - position));
        renderBlock (numSamples);
        statistics.peak = std::max (statistics.peak, peakOf (block, 0, numSamples));
        if (! sink (block, numSamples))
            return false;
        statistics.frames += numSamples;
    }

    // The tail: kept back until it is known where it falls silent, then cut right after
    // its last audible frame.
    juce::AudioBuffer<float> tail (2, (int) std::max<juce::int64> (1, tailLimit));
    juce::int64 tailFrames = 0, audibleFrames = 0;

    while (tailFrames < tailLimit && tailFrames - audibleFrames < silenceHold)
    {
        const int numSamples = (int) std::min<juce::int64> (blockSize, tailLimit - tailFrames);
        renderBlock (numSamples);

        for (int channel = 0; channel < 2; ++channel)
            tail.copyFrom (channel, (int) tailFrames, block, channel, 0, numSamples);

        const int last = lastAudibleFrame (block, numSamples);
        if (last >= 0)
            audibleFrames = tailFrames + last + 1;
        tailFrames += numSamples;
    }

    processor.setPlayHead (nullptr);

    if (audibleFrames > 0)
    {
        statistics.peak = std::max (statistics.peak, peakOf (tail, 0, (int) audibleFrames));
        if (! sink (tail, (int) audibleFrames))
            return false;
        statistics.frames += audibleFrames;
    }

    if (progress)
        progress (1.0);
    return true;
}
} // namespace render
