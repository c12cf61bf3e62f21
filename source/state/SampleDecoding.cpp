#include "SampleDecoding.h"
#include "AudioFileChecks.h"
#include "FileFormats.h"
#include "SampleAnalysis.h"

#include <cmath>
#include <limits>
#include <memory>

namespace sampledecoding
{
namespace
{
    double rms (const juce::AudioBuffer<float>& buffer, int channel)
    {
        const int n = buffer.getNumSamples();
        const float* data = buffer.getReadPointer (channel);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) data[i] * (double) data[i];
        return n > 0 ? std::sqrt (sum / (double) n) : 0.0;
    }

    // NaN or infinity in a float file would reach the filters and the output; silence in
    // their place is the nearest thing to what the file meant.
    int replaceNonFinite (juce::AudioBuffer<float>& buffer)
    {
        int replaced = 0;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* data = buffer.getWritePointer (channel);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (data[i]))
                {
                    data[i] = 0.0f;
                    ++replaced;
                }
        }
        return replaced;
    }

    juce::Result outOfMemory() { return juce::Result::fail ("there is not enough memory to decode it"); }
} // namespace

juce::Result readWhole (juce::AudioFormatReader& reader, PreparedSample& out, juce::int64 numFrames)
{
    if (reader.numChannels == 0)
        return juce::Result::fail ("the file has no audio channels");
    if (reader.numChannels > (unsigned int) fileformats::maximumChannels)
        return juce::Result::fail ("the file has " + juce::String (reader.numChannels) + " channels, more than the "
                                   + juce::String (fileformats::maximumChannels) + " accepted");
    if (! (reader.sampleRate >= fileformats::minimumSampleRate && reader.sampleRate <= fileformats::maximumSampleRate))
        return juce::Result::fail ("the file's sample rate (" + juce::String (reader.sampleRate) + ") is not usable");

    const auto channels = (juce::int64) reader.numChannels;
    const juce::int64 declared = reader.lengthInSamples;
    if (declared < 0 || declared >= (juce::int64) std::numeric_limits<int>::max()
        || (declared + 1) * channels > fileformats::maximumDecodedSamples)
        return juce::Result::fail ("its header claims " + juce::String (declared) + " frames of "
                                   + juce::String (channels) + (channels == 1 ? " channel" : " channels")
                                   + ", beyond the limit of " + juce::String (fileformats::maximumDecodedSamples)
                                   + " decoded samples");

    // What is really there, when the caller knows that a truncated file holds less.
    const juce::int64 length = numFrames >= 0 ? juce::jmin (numFrames, declared) : declared;

    juce::AudioBuffer<float> buffer ((int) channels, (int) length + 1);
    buffer.clear();

    // JUCE's MP3 reader estimates its length from the frame count (twice too long for the
    // half-size frames of MPEG-2) and reports a failure when the frames run out first: what
    // it decoded is there and the rest stays silent. Nothing decoded at all is a failure.
    if (! reader.read (&buffer, 0, (int) length, 0, true, true)
        && (reader.getFormatName() != "MP3 file" || buffer.getMagnitude (0, (int) length) <= 0.0f))
        return juce::Result::fail ("the audio data could not be read");

    out.replacedSamples = replaceNonFinite (buffer);
    out.buffer = std::move (buffer);
    out.sampleRate = reader.sampleRate;
    return juce::Result::ok();
}

void repairDeadChannel (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 2)
        return;

    const double rms0 = rms (buffer, 0), rms1 = rms (buffer, 1);
    const int louder = rms1 > rms0 ? 1 : 0;
    const double larger = juce::jmax (rms0, rms1), smaller = juce::jmin (rms0, rms1);

    if (larger > 0.0 && 0.001 * larger > smaller)
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            if (channel != louder)
                buffer.copyFrom (channel, 0, buffer, louder, 0, buffer.getNumSamples());
}

static std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::Result& result)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // JUCE's MP3 reader decodes its first frames as it is created, so its frames are checked
    // before it sees the file, and for a file without an extension only when no other format
    // has claimed it (other formats' bytes can look like MP3 frames by chance).
    juce::AudioFormat* mp3 = nullptr;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (formats.getKnownFormat (i)->getFormatName() == "MP3 file")
            mp3 = formats.getKnownFormat (i);

    std::unique_ptr<juce::AudioFormatReader> reader;
    const auto extension = file.getFileExtension();

    if (extension.isNotEmpty())
    {
        if (mp3 != nullptr && mp3->canHandleFile (file))
            if (auto checked = audiofilechecks::checkMp3Frames (file); checked.failed())
            {
                result = checked;
                return {};
            }

        reader.reset (formats.createReaderFor (file));
    }
    else
    {
        // No format claims a file without an extension; let the content speak for it instead.
        for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
            if (auto* format = formats.getKnownFormat (i); format != mp3)
                if (auto stream = file.createInputStream())
                    reader.reset (format->createReaderFor (stream.release(), true));

        if (reader == nullptr && mp3 != nullptr)
        {
            if (auto checked = audiofilechecks::checkMp3Frames (file); checked.failed())
            {
                result = checked;
                return {};
            }

            if (auto stream = file.createInputStream())
                reader.reset (mp3->createReaderFor (stream.release(), true));
        }
    }

    if (reader == nullptr)
    {
        if (extension.isNotEmpty() && formats.findFormatForFileExtension (extension) == nullptr)
            result = juce::Result::fail ("no decoder here reads \"" + extension + "\" files");
        else
            result = juce::Result::fail ("the file could not be decoded as audio");
        return {};
    }

    result = juce::Result::ok();
    return reader;
}

std::unique_ptr<juce::AudioFormatReader> openCheckedReader (const juce::File& file, juce::Result& result)
{
    // Devices, pipes and the like report no size: reading them could block or never end.
    if (file.getSize() <= 0)
    {
        result = juce::Result::fail ("the file is empty or not a regular file");
        return {};
    }

    // The readers parse the header as they are created, so the container is checked first.
    if (auto stream = file.createInputStream())
    {
        juce::BufferedInputStream buffered (stream.release(), 65536, true);
        result = audiofilechecks::checkContainer (buffered);
        if (result.failed())
            return {};
    }

    try
    {
        return openReader (file, result);
    }
    catch (const std::bad_alloc&)
    {
        result = outOfMemory();
        return {};
    }
}

juce::Result decodeFile (const juce::File& file, PreparedSample& out)
{
    try
    {
        auto result = juce::Result::ok();
        const auto reader = openCheckedReader (file, result);
        if (reader == nullptr)
            return result;

        const auto fileSize = file.getSize();
        const auto frames = audiofilechecks::framesToRead (*reader, fileSize);
        if (frames < 0)
            return juce::Result::fail ("its header claims " + juce::String (reader->lengthInSamples)
                                       + " frames, more than its " + juce::String (fileSize) + " bytes can hold");

        result = readWhole (*reader, out, frames);
        if (result.wasOk())
            repairDeadChannel (out.buffer);
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemory();
    }
}

juce::Result decodeFlac (const juce::MemoryBlock& flacBytes, PreparedSample& out)
{
    try
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (new juce::MemoryInputStream (flacBytes, false), true));

        if (reader == nullptr || ! (reader->sampleRate > 0.0))
            return juce::Result::fail ("the data is not FLAC audio");

        const auto frames = audiofilechecks::framesToRead (*reader, (juce::int64) flacBytes.getSize());
        if (frames < 0)
            return juce::Result::fail ("its header claims more frames than its bytes can hold");

        return readWhole (*reader, out, frames);
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemory();
    }
}

void analyse (PreparedSample& sample, std::atomic<float>* pitchSink)
{
    normalise (sample);
    analyseNormalised (sample, pitchSink);
}

void normalise (PreparedSample& sample)
{
    sample.gain = loudnessGain (sample.buffer, sample.sampleRate);
    if (sample.gain != 1.0f)
        sample.buffer.applyGain (sample.gain);
}

void analyseNormalised (PreparedSample& sample, std::atomic<float>* pitchSink)
{
    sample.pitchHz = detectPitch (sample.buffer, sample.sampleRate);
    if (pitchSink != nullptr)
        pitchSink->store (sample.pitchHz);

    buildSustainLoop (sample.buffer,
                      sample.sampleRate,
                      sample.pitchHz,
                      sample.loop,
                      sample.loopStart,
                      sample.loopLength);
}
} // namespace sampledecoding
