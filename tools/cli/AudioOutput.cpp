/*
 * Encodes blocks of audio and delivers the result only once it is complete. `open` prepares a
 * temporary file or a memory block and hands the stream over it to a format writer, `write`
 * appends blocks, and `finish` flushes, checks for errors, closes the writer and then renames the
 * file or copies the memory to standard output. `fileStream` is a borrowed pointer into the
 * writer's stream, kept to learn of disk errors, and must be cleared whenever that stream goes.
 */
#include "AudioOutput.h"

#include "state/FileFormats.h"

#include <cstdio>
#include <unistd.h>

namespace render
{
// Text not listed here keeps its wording apart from the first letter: "File too large" becomes
// "file too large".
juce::String errorAsSentence (const juce::String& systemText)
{
    const auto text = systemText.trim();
    if (text.equalsIgnoreCase ("No space left on device"))
        return "the disk is full";
    if (text.equalsIgnoreCase ("Read-only file system"))
        return "the file system is read-only";
    if (text.equalsIgnoreCase ("Permission denied"))
        return "permission denied";
    if (text.isEmpty())
        return "the system gave no reason";

    // Lower case unless the first word is an abbreviation ("I/O error").
    const bool abbreviation = text.length() > 1 && ! juce::CharacterFunctions::isLowerCase (text[1]);
    return abbreviation ? text : text.substring (0, 1).toLowerCase() + text.substring (1);
}

// `format` is set only on success. Extensions match in either case, and '-' can carry float
// samples too.
juce::Result formatForFile (const juce::String& target, bool wantFloat, OutputFormat& format)
{
    if (target == "-" || target.endsWithIgnoreCase (".wav"))
    {
        format = wantFloat ? OutputFormat::wavFloat : OutputFormat::wav24;
        return juce::Result::ok();
    }

    if (target.endsWithIgnoreCase (".flac"))
    {
        if (wantFloat)
            return juce::Result::fail ("FLAC holds integer samples; --float needs a .wav output");
        format = OutputFormat::flac24;
        return juce::Result::ok();
    }

    return juce::Result::fail ("cannot tell the format of '" + target
                               + "': name it .wav or .flac (or '-' for WAV on standard output)");
}

// The writer owns the stream, which still points at `memory` or the temporary file, so it goes
// before them.
AudioOutput::~AudioOutput()
{
    writer.reset(); // the temporary file goes with `temporary` unless it was renamed
}

juce::Result AudioOutput::open (const juce::String& targetName, OutputFormat wantedFormat, double rate, int numChannels)
{
    format = wantedFormat;
    sampleRate = rate;
    toStandardOutput = targetName == "-";

    std::unique_ptr<juce::OutputStream> stream;
    if (toStandardOutput)
    {
        if (::isatty (STDOUT_FILENO) != 0)
            return juce::Result::fail (
                "standard output is a terminal; pipe it into a program or a file, or give -o FILE");
        // The audio stays in memory until `finish`, because the WAV writer goes back to fill in
        // the header's lengths and a pipe cannot be rewound.
        stream = std::make_unique<juce::MemoryOutputStream> (memory, false);
    }
    else
    {
        target = juce::File::getCurrentWorkingDirectory().getChildFile (targetName);
        if (target.isDirectory())
            return juce::Result::fail ("'" + targetName + "' is a folder");
        if (! target.getParentDirectory().isDirectory())
            return juce::Result::fail ("cannot write '" + targetName + "': its folder does not exist");

        // Created next to the target, so the final move stays within one folder.
        temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
        auto file = std::make_unique<juce::FileOutputStream> (temporary->getFile());
        if (file->failedToOpen())
            return juce::Result::fail ("cannot write '" + targetName + "': no file can be created in "
                                       + target.getParentDirectory().getFullPathName() + " ("
                                       + errorAsSentence (file->getStatus().getErrorMessage()) + ")");
        // Taken before the move below, which leaves `file` empty.
        fileStream = file.get();
        stream = std::move (file);
    }

    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (format == OutputFormat::flac24)
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();

    const int bits = format == OutputFormat::wavFloat ? fileformats::renderFloatBitDepth : fileformats::renderBitDepth;
    // The writer takes over the stream only if it is created. On failure `stream` still owns it
    // and deletes it on return, which is why `fileStream` is cleared and the release waits until
    // after the check.
    writer.reset (audioFormat->createWriterFor (stream.get(), rate, (unsigned int) numChannels, bits, {}, 0));
    if (writer == nullptr)
    {
        fileStream = nullptr;
        return juce::Result::fail ("cannot encode " + describe() + " at " + juce::String (rate, 0) + " Hz");
    }

    stream.release(); // the writer owns it now
    return juce::Result::ok();
}

// Also looks at the file's own status, so a disk error can stop the render at this block. False as
// well when `open` has not succeeded.
bool AudioOutput::write (const juce::AudioBuffer<float>& audio, int numSamples)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, numSamples))
        return false;
    return fileStream == nullptr || fileStream->getStatus().wasOk();
}

juce::Result AudioOutput::finish()
{
    if (writer == nullptr)
        return juce::Result::fail ("nothing was written");

    writer->flush();
    // Buffered bytes reach the disk at the flush, so the status is read again after it.
    const bool streamOk =
        fileStream == nullptr
        || (fileStream->getStatus().wasOk() && (fileStream->flush(), fileStream->getStatus().wasOk()));
    // Copied now, because resetting the writer deletes the stream that holds it.
    const auto status = fileStream != nullptr ? fileStream->getStatus() : juce::Result::ok();
    // Closing the writer completes the stream and trims `memory` to the bytes written, so it has
    // to precede both the copy to standard output and the rename.
    writer.reset();
    fileStream = nullptr;

    if (! streamOk)
        return juce::Result::fail ("cannot write '" + target.getFullPathName()
                                   + "': " + errorAsSentence (status.getErrorMessage()));

    if (toStandardOutput)
    {
        // `fwrite` may only fill a buffer; a failure further on can surface first in `fflush`.
        const bool written = std::fwrite (memory.getData(), 1, memory.getSize(), stdout) == memory.getSize();
        if (! written || std::fflush (stdout) != 0)
            return juce::Result::fail ("cannot write to standard output");
        return juce::Result::ok();
    }

    if (! temporary->overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the rendered file into place at '" + target.getFullPathName() + "'");

    return juce::Result::ok();
}

// Call it before `finish`, which clears `fileStream` and with it the system's reason.
juce::Result AudioOutput::writeFailure() const
{
    const auto where = toStandardOutput ? juce::String ("standard output") : "'" + target.getFullPathName() + "'";
    if (fileStream != nullptr && fileStream->getStatus().failed())
        return juce::Result::fail ("cannot write " + where + ": "
                                   + errorAsSentence (fileStream->getStatus().getErrorMessage()));
    return juce::Result::fail ("cannot write " + where);
}

juce::String AudioOutput::describe() const
{
    switch (format)
    {
        case OutputFormat::wav24:
            return "24-bit WAV";
        case OutputFormat::wavFloat:
            return "32-bit float WAV";
        case OutputFormat::flac24:
            return "24-bit FLAC";
    }
    return {};
}
} // namespace render
