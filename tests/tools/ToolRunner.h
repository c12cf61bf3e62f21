#pragma once

#include "support/TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

// Runs the built `kettlewax` program from a shell, as a user would, for the command tests.
namespace toolrunner
{
inline juce::File findTool()
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    for (auto dir = exe.getParentDirectory(); dir != dir.getParentDirectory(); dir = dir.getParentDirectory())
    {
        const auto candidate = dir.getChildFile ("tools/kettlewax");
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

/** The factory library the build synthesised (build/factory), or File() when absent. */
inline juce::File builtFactoryLibrary()
{
    const auto tool = findTool();
    const auto root = tool.getParentDirectory().getParentDirectory().getChildFile ("factory");
    return root.getChildFile ("Factory Presets").isDirectory() ? root : juce::File();
}

struct Run
{
    int exitCode = -1;
    juce::String out, err;
    juce::StringArray lines() const { return juce::StringArray::fromLines (out.trim()); }
};

inline juce::String quoted (const juce::String& text) { return "'" + text.replace ("'", "'\\''") + "'"; }

/** Runs a shell command line whose standard error goes to errFile, collecting its standard
    output, its exit code and what it wrote to errFile (less a debug build's JUCE banner). */
inline Run runShell (const juce::String& command, const juce::File& errFile)
{
    Run run;
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "/bin/sh", "-c", command }, juce::ChildProcess::wantStdOut))
        return run;

    run.out = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    run.err = errFile.loadFileAsString();

#if JUCE_DEBUG
    // A debug build of JUCE announces its version on the error stream as a program starts.
    const auto banner = "JUCE v" + juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf ("JUCE v", false, false);
    if (run.err.startsWith (banner))
        run.err = run.err.fromFirstOccurrenceOf (banner, false, false).trimCharactersAtStart ("\r\n");
#endif
    return run;
}

/** environment: "NAME=value" words put before the command; stdoutFile: where standard
    output goes instead of into Run::out (for binary output). */
inline Run runTool (const juce::StringArray& arguments,
                    const juce::StringArray& environment = {},
                    const juce::File& stdoutFile = {})
{
    testhelpers::TemporaryFolder temp;
    const auto errFile = temp.folder.getChildFile ("stderr.txt");

    juce::String command;
    for (const auto& variable : environment)
        command << variable.upToFirstOccurrenceOf ("=", false, false) << "="
                << quoted (variable.fromFirstOccurrenceOf ("=", false, false)) << " ";
    command << quoted (findTool().getFullPathName());
    for (const auto& argument : arguments)
        command << " " << quoted (argument);
    command << " 2>" << quoted (errFile.getFullPathName());
    if (stdoutFile != juce::File())
        command << " >" << quoted (stdoutFile.getFullPathName());

    return runShell (command, errFile);
}

inline void writeSineWav (const juce::File& file, int channels, int frames, double hz, double rate = 48000.0)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample (channel,
                             i,
                             hz > 0.0 ? 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)
                                      : 0.0f);

    juce::WavAudioFormat wav;
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) channels, 16, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
}

/** Reads a whole audio file; rate is set to its sample rate, 0 when it could not be read. */
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    rate = 0.0;
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    rate = reader->sampleRate;
    return audio;
}
} // namespace toolrunner
