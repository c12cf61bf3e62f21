#pragma once

#include "support/TestHelpers.h"

#include <cstdlib>

// Shared by the content-folder, state and preset tests: redirected content folders and a few
// ways to make samples and preset files on disk.
namespace statetest
{
/** Points both content roots into a fresh temporary folder for the object's lifetime, so no
    test touches the real documents folder or /opt. */
struct RedirectedFolders
{
    RedirectedFolders()
    {
        remember ("KETTLEWAX_FACTORY_ROOT", savedFactory, hadFactory);
        remember ("KETTLEWAX_USER_ROOT", savedUser, hadUser);
        ::setenv ("KETTLEWAX_FACTORY_ROOT", factoryRoot().getFullPathName().toRawUTF8(), 1);
        ::setenv ("KETTLEWAX_USER_ROOT", userRoot().getFullPathName().toRawUTF8(), 1);
    }

    ~RedirectedFolders()
    {
        restore ("KETTLEWAX_FACTORY_ROOT", savedFactory, hadFactory);
        restore ("KETTLEWAX_USER_ROOT", savedUser, hadUser);
    }

    juce::File factoryRoot() const { return temporary.folder.getChildFile ("factory"); }
    juce::File userRoot() const { return temporary.folder.getChildFile ("documents"); }
    juce::File factoryPresets() const { return factoryRoot().getChildFile ("Factory Presets"); }
    juce::File userPresets() const { return userRoot().getChildFile ("Kettlewax Presets"); }
    juce::File scratch() const { return temporary.folder.getChildFile ("scratch"); }

    testhelpers::TemporaryFolder temporary;

private:
    static void remember (const char* name, std::string& value, bool& had)
    {
        const char* current = std::getenv (name);
        had = current != nullptr;
        value = had ? current : "";
    }

    static void restore (const char* name, const std::string& value, bool had)
    {
        if (had)
            ::setenv (name, value.c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::string savedFactory, savedUser;
    bool hadFactory = false, hadUser = false;
};

/** Creates the file (and its folders) with the given text. */
inline juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

/** A minimal preset whose attack is the given value; other parameters take their defaults. */
inline juce::File writePreset (const juce::File& file, float attack = 10.0f, const juce::String& extraAttributes = {})
{
    return writeText (file,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMS " + extraAttributes
                          + "><PARAM id=\"attack\" value=\"" + juce::String (attack) + "\"/></PARAMS>\r\n");
}

/** A deterministic test signal: two partials and a slow fade, different on each channel. */
inline juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples, double rate, double hz = 220.0)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* data = buffer.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / rate;
            const double phase = juce::MathConstants<double>::twoPi * hz * t;
            data[i] = (float) ((0.5 * std::sin (phase) + 0.2 * std::sin (2.0 * phase + channel))
                               * (1.0 - 0.5 * t / (numSamples / rate)));
        }
    }
    return buffer;
}

/** Writes a 24-bit WAV file. */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** Puts a buffer straight into the loaded-sample record (plus the trailing zero sample a
    load adds), as an install would, without the analysis. */
inline void installRawSample (KettlewaxAudioProcessor& processor,
                              const juce::AudioBuffer<float>& playable,
                              double rate,
                              const juce::String& name)
{
    juce::AudioBuffer<float> buffer (playable.getNumChannels(), playable.getNumSamples() + 1);
    buffer.clear();
    for (int channel = 0; channel < playable.getNumChannels(); ++channel)
        buffer.copyFrom (channel, 0, playable, channel, 0, playable.getNumSamples());

    auto sample = std::make_shared<LoadedSample>();
    sample->buffer = std::move (buffer);
    sample->sourceSampleRate = rate;
    sample->name = name;
    partsOf (processor).sampleStore.installSample (std::move (sample), false);
}

/** How far b is from a scaled copy of a (the loader normalises loudness): the largest error
    after the best-fitting gain, relative to a's peak. 1 when the shapes differ in size. */
inline double shapeError (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() < numSamples || b.getNumSamples() < numSamples)
        return 1.0;

    double ab = 0.0, bb = 0.0;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            ab += (double) a.getSample (channel, i) * b.getSample (channel, i);
            bb += (double) b.getSample (channel, i) * b.getSample (channel, i);
        }

    if (bb <= 0.0)
        return 1.0;

    const double gain = ab / bb;
    double worst = 0.0, peak = 1.0e-12;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            worst = std::max (worst, std::abs (a.getSample (channel, i) - gain * b.getSample (channel, i)));
            peak = std::max (peak, (double) std::abs (a.getSample (channel, i)));
        }

    return worst / peak;
}

/** Renders one block carrying the given MIDI messages, then lets the message loop serve the
    preset requests they handed off; false if it never did. */
inline bool sendMidiAndPump (KettlewaxAudioProcessor& processor, std::initializer_list<juce::MidiMessage> messages)
{
    testhelpers::render (processor,
                         1,
                         64,
                         [&] (int, juce::MidiBuffer& midi)
                         {
                             int position = 0;
                             for (auto& message : messages)
                                 midi.addEvent (message, position++);
                         });
    return testhelpers::serveHandedOffPresetRequests (processor);
}
} // namespace statetest
