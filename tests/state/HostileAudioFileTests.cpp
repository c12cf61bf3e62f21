/*
 * Feeds broken and unusual audio bytes to the sample decoder, to a whole processor and to the MP3
 * frame check. Small builders encode a valid file and then damage parts of it, or assemble headers
 * by hand, and each table entry pairs such a builder with the result expected. The main
 * parameterised test writes the bytes to a temporary file, decodes it directly, then loads the
 * same file into a fresh processor and requires the two to agree before it renders. The MP3 table
 * runs the frame check alone, so that a refusal can be tied to intensity stereo.
 */
#include "fuzz/FuzzInputs.h"
#include "state/AudioFileChecks.h"
#include "state/SampleDecoding.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

// Damaged, forged and odd audio files, as a truncated download or a renamed file would bring
// them: each is refused with a reason and nothing changes, or loads within what its bytes can
// hold; the instrument plays on with finite output either way.

namespace
{
// Gives each channel its own pitch, 220 Hz for the first and 440 Hz for the second, at a peak of
// 0.4, well below clipping.
juce::AudioBuffer<float> tone (int channels, int frames, double rate = 48000.0)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample (
                channel,
                i,
                0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (channel + 1) * i / rate));
    return audio;
}

// Encodes audio in memory with the given JUCE format. The writer owns the stream and the stream
// writes into bytes, so bytes has to outlive the writer.
juce::MemoryBlock
    encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, int bits, double rate = 48000.0)
{
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                rate,
                                (unsigned int) audio.getNumChannels(),
                                bits,
                                {},
                                0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer must go before bytes is returned: its destructor completes the file, for a WAV by
    // writing the final lengths into the header, and the stream's destructor trims the block to
    // what was written.
    writer.reset();
    return bytes;
}

// At 16 bits a frame takes 2 bytes per channel. Asking for 32 makes JUCE write float samples,
// which floatWavWithNonFinite relies on.
juce::MemoryBlock wav (int channels, int frames, int bits = 16)
{
    juce::WavAudioFormat format;
    return encode (format, tone (channels, frames), bits);
}

// Returns the offset of the first match at or after from, or the largest size_t when there is
// none. Callers add to the result without testing it, so the tag has to be one the encoder wrote.
size_t find (const juce::MemoryBlock& bytes, const char* tag, size_t from = 0)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    // Adding 4 to i, and not taking 4 from the size, keeps a block shorter than a tag from
    // wrapping round to a huge limit.
    for (size_t i = from; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, tag, 4) == 0)
            return i;
    return std::numeric_limits<size_t>::max();
}

// Overwrites four bytes in place, lowest first as RIFF stores its fields, and leaves the block's
// size alone: 48000, which is 0xbb80, becomes 80 bb 00 00.
void putLE32 (juce::MemoryBlock& bytes, size_t at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
}

// The two-byte form of putLE32: 1 becomes 01 00 and 65535 becomes ff ff.
void putLE16 (juce::MemoryBlock& bytes, size_t at, juce::uint16 value)
{
    bytes[at] = (char) (value & 0xff);
    bytes[at + 1] = (char) (value >> 8);
}

/** A WAV whose data chunk claims the given size. */
juce::MemoryBlock wavClaimingDataBytes (juce::uint32 dataBytes, int frames = 2000)
{
    auto bytes = wav (1, frames);
    // The size field comes right after the four letters of the tag. Only this number changes: the
    // default 2000 mono frames still take up 4000 bytes, whatever is claimed.
    putLE32 (bytes, find (bytes, "data") + 4, dataBytes);
    return bytes;
}

// Offsets count from the tag: 4 bytes of tag, 4 of chunk size and 2 of format code put the channel
// count at 10 and the sample rate at 12. The byte rate and block size behind them keep their
// values for mono at 48 kHz, so a changed header no longer agrees with itself.
juce::MemoryBlock wavWithFmt (juce::uint16 channels, juce::uint32 rate)
{
    auto bytes = wav (1, 2000);
    const auto fmt = find (bytes, "fmt ");
    putLE16 (bytes, fmt + 10, channels);
    putLE32 (bytes, fmt + 12, rate);
    return bytes;
}

/** 32-bit float WAV with NaN, +Inf and -Inf written into its samples. */
juce::MemoryBlock floatWavWithNonFinite (int everyNth)
{
    auto bytes = wav (2, 24000, 32);
    // Samples begin 8 bytes on, past the tag and the size field.
    const auto data = find (bytes, "data") + 8;
    const auto end = data + 24000 * 2 * 4;
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() };
    int k = 0;
    // Samples are interleaved, so an odd step such as 7 falls on the two channels in turn. There
    // are 24,000 * 2 = 48,000 values, and 48,000 / 7 rounded up is 6858, the count of replaced
    // samples that the test table expects.
    for (size_t at = data; at + 4 <= end; at += 4 * (size_t) everyNth)
        std::memcpy (static_cast<char*> (bytes.getData()) + at, &specials[k++ % 3], 4);
    return bytes;
}

/** A WAV with an extra metadata chunk that claims more bytes than follow. */
juce::MemoryBlock wavWithChunk (const char* type, juce::uint32 claimedLength)
{
    auto bytes = wav (1, 2000);
    juce::MemoryOutputStream chunk;
    chunk.write (type, 4);
    chunk.writeInt ((int) claimedLength);
    chunk.writeRepeatedByte (0, 64);
    bytes.append (chunk.getData(), chunk.getDataSize());
    // Brings the RIFF size up to date with the 72 bytes just appended, so the file as a whole is
    // consistent. The one figure that can be false is the chunk's own length, and a claim of 64 is
    // true.
    putLE32 (bytes, 4, (juce::uint32) bytes.getSize() - 8);
    return bytes;
}

//==============================================================================
/** AIFF assembled by hand, so that every header field can be what a damaged file holds. */
struct Aiff
{
    // Negative channels and zero bits are taken as they are: bytes() puts them in the header, and
    // its default sample loop then writes no data.
    int channels = 1, bits = 16, frames = 2000;
    double rate = 48000.0;
    const char* compression = nullptr; // AIFC with this type, e.g. "fl32"
    // Called between the COMM and SSND chunks; it has to write whole chunks, with their type and
    // length.
    std::function<void (juce::MemoryOutputStream&)> extraChunks;
    // When this is set, the header still states frames, so the claimed length and the real one can
    // differ.
    std::function<void (juce::MemoryOutputStream&)> sampleData;

    // Puts the chunks together first and the FORM header last, because the size in that header
    // counts everything after it, the AIFF or AIFC type included.
    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream body;
        body.write (compression != nullptr ? "AIFC" : "AIFF", 4);

        body.write ("COMM", 4);
        // COMM holds 2 bytes of channels, 4 of frames, 2 of bits and 10 of rate, which makes 18.
        // AIFC adds a 4-byte type and 2 bytes for the empty name, which makes 24.
        body.writeIntBigEndian (compression != nullptr ? 24 : 18);
        body.writeShortBigEndian ((short) channels);
        body.writeIntBigEndian (frames);
        body.writeShortBigEndian ((short) bits);
        writeExtended (body, rate);
        if (compression != nullptr)
        {
            body.write (compression, 4);
            body.writeShort (0); // empty name, padded
        }

        if (extraChunks)
            extraChunks (body);

        // Gathered on their own because SSND states its length ahead of them. The default loop
        // writes whole bytes between 0 and 63, so 12 bits gives one byte per sample and 0 bits
        // gives none.
        juce::MemoryOutputStream samples;
        if (sampleData)
            sampleData (samples);
        else
            for (int i = 0; i < frames * channels; ++i)
                for (int b = 0; b < bits / 8; ++b)
                    samples.writeByte ((char) ((i * 37 + b) & 0x3f));

        body.write ("SSND", 4);
        // The extra 8 bytes are the offset and block size fields written next, both zero.
        body.writeIntBigEndian ((int) samples.getDataSize() + 8);
        body.writeIntBigEndian (0);
        body.writeIntBigEndian (0);
        body.write (samples.getData(), samples.getDataSize());

        juce::MemoryOutputStream file;
        file.write ("FORM", 4);
        file.writeIntBigEndian ((int) body.getDataSize());
        file.write (body.getData(), body.getDataSize());
        return file.getMemoryBlock();
    }

    // AIFF keeps its rate as an 80-bit float: sign and exponent in 16 bits, then a 64-bit mantissa
    // whose top bit is the leading 1. The bias is 16383, but frexp's mantissa is half the one
    // stored and its exponent one higher, hence 16382. For 48000 frexp gives 0.732421875 and 16,
    // so the fields are 16398 and 0xbb80000000000000. A rate of zero or less becomes ten zero
    // bytes.
    static void writeExtended (juce::MemoryOutputStream& out, double value)
    {
        int exponent = 0;
        const double mantissa = std::frexp (value, &exponent); // value = mantissa * 2^exponent, 0.5 <= mantissa < 1
        out.writeShortBigEndian ((short) (value > 0.0 ? 16382 + exponent : 0));
        // The mantissa is below 1, so the scaled value stays below 2^64 and fits.
        const auto bits = value > 0.0 ? (juce::uint64) std::ldexp (mantissa, 64) : 0;
        out.writeIntBigEndian ((int) (bits >> 32));
        out.writeIntBigEndian ((int) (bits & 0xffffffffu));
    }
};

// A marker takes 8 bytes: 2 of id, 4 of position, then a length byte and one letter of name. The
// chunk length follows the markers present, 10 bytes for one, so only the claimed count can be
// false.
juce::MemoryBlock aiffWithMarkers (int claimed, int present)
{
    Aiff aiff;
    aiff.extraChunks = [=] (juce::MemoryOutputStream& out)
    {
        out.write ("MARK", 4);
        out.writeIntBigEndian (2 + present * 8);
        out.writeShortBigEndian ((short) claimed);
        for (int i = 0; i < present; ++i)
        {
            out.writeShortBigEndian ((short) (i + 1));
            out.writeIntBigEndian (i * 10);
            out.writeByte (1);
            out.writeByte ('m');
        }
    };
    return aiff.bytes();
}

// Puts 20 zero bytes after the chunk header whatever the claim. The SSND chunk comes next, so an
// oversized length swallows the samples as well as running past the end of the file.
juce::MemoryBlock aiffWithChunk (const char* type, juce::uint32 claimedLength)
{
    Aiff aiff;
    aiff.extraChunks = [=] (juce::MemoryOutputStream& out)
    {
        out.write (type, 4);
        out.writeIntBigEndian ((int) claimedLength);
        out.writeRepeatedByte (0, 20);
    };
    return aiff.bytes();
}

// The fl32 type holds big-endian floats, so the bits of each value are copied into an integer and
// written high byte first. Infinity at every index divisible by 100 makes 24,000 / 100 = 240
// samples to replace, the number in the test table.
juce::MemoryBlock floatAiffWithInfinity()
{
    Aiff aiff;
    aiff.bits = 32;
    aiff.compression = "fl32";
    aiff.frames = 24000;
    aiff.sampleData = [] (juce::MemoryOutputStream& out)
    {
        for (int i = 0; i < 24000; ++i)
        {
            const float x = i % 100 == 0 ? std::numeric_limits<float>::infinity() : 0.3f * (float) std::sin (0.05 * i);
            juce::uint32 bits;
            std::memcpy (&bits, &x, 4);
            out.writeIntBigEndian ((int) bits);
        }
    };
    return aiff.bytes();
}

//==============================================================================
juce::MemoryBlock flac (int frames = 24000, int channels = 2)
{
    juce::FlacAudioFormat format;
    return encode (format, tone (channels, frames), 16);
}

/** A short mono FLAC whose stream info claims the given total sample count. */
juce::MemoryBlock flacClaiming (juce::uint64 totalSamples)
{
    auto bytes = flac (500, 1);
    // The stream info starts at byte 8, after the fLaC tag and a 4-byte block header. Its sample
    // count is 36 bits wide: the low half of byte 13, whose high half belongs to the bit depth and
    // is kept, then bytes 14 to 17, highest first. A claim of 1 << 27 puts 08 in byte 14 and zeros
    // after it, against 500 real samples.
    auto* info = static_cast<juce::uint8*> (bytes.getData()) + 8;
    info[13] = (juce::uint8) ((info[13] & 0xf0) | ((totalSamples >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        info[14 + i] = (juce::uint8) ((totalSamples >> (8 * (3 - i))) & 0xff);
    return bytes;
}

juce::MemoryBlock ogg()
{
    juce::OggVorbisAudioFormat format;
    return encode (format, tone (2, 24000), 16);
}

// Keeps the leading bytes and corrects no length field, so the header goes on describing the whole
// file. The fraction has to lie between 0 and 1. A 16-bit stereo WAV of 20,000 frames has 80,000
// sample bytes, so 0.3 of it leaves just under 6000 frames.
juce::MemoryBlock firstPart (const juce::MemoryBlock& whole, double fraction)
{
    return juce::MemoryBlock (whole.getData(), (size_t) ((double) whole.getSize() * fraction));
}

// The folder comes from the KETTLEWAX_TEST_FIXTURES macro. A file that cannot be read gives an
// empty block.
juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock bytes;
    juce::File (KETTLEWAX_TEST_FIXTURES).getChildFile ("audio").getChildFile (name).loadFileAsData (bytes);
    return bytes;
}

/** Every frame header of an MP3 switched to joint stereo with intensity stereo on. */
juce::MemoryBlock withIntensityStereo (juce::MemoryBlock bytes)
{
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    // A header is recognised by 11 set bits and by mode 1, joint stereo, in the top two bits of
    // the fourth byte; other modes stay as they are. Bit 0x10 of that byte turns intensity stereo
    // on and leaves the mid/side bit 0x20 alone. Each offset is tried, so sample data that looks
    // like such a header changes too.
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (data[i] == 0xff && (data[i + 1] & 0xe0) == 0xe0 && ((data[i + 3] >> 6) & 3) == 1)
            data[i + 3] |= 0x10;
    return bytes;
}

/** MPEG-1 Layer III frames at 48 kHz and 128 kbps in joint stereo (mid/side, and intensity
    stereo when asked): 384 bytes each, no padding, silent side information. */
constexpr size_t frameBytes = 384;

// The byte 0xfb stands for MPEG-1 Layer III without a checksum, and 0x94 for 128 kbps at 48 kHz
// without padding. In the last byte 0x60 is joint stereo with mid/side, and 0x10 more adds
// intensity stereo. Only these 4 bytes are written; the rest of the frame is what the caller's
// zeroed block holds.
void putFrameHeader (juce::MemoryBlock& bytes, size_t at, bool intensity)
{
    const juce::uint8 header[] = { 0xff, 0xfb, 0x94, (juce::uint8) (intensity ? 0x70 : 0x60) };
    bytes.copyFrom (header, (int) at, sizeof (header));
}

/** Where JUCE's decoder looks for a VBR tag, bytes that read as one: it then steps over the
    frame length their header bits give (here 96 bytes), decoding nothing there. */
void putTag (juce::MemoryBlock& bytes, size_t at, juce::uint8 bitrateAndRate, juce::uint32 frames = 0)
{
    // The first byte is left alone: in twoWovenChains it stays zero, so a search for frame headers
    // finds none here, while behindAFreeFormatTag sets it to 0xff. The value 0x14 means 32 kbps at
    // 48 kHz, and 144 * 32000 / 48000 gives the stride of 96 bytes.
    bytes[at + 1] = (char) 0xfb;
    bytes[at + 2] = (char) bitrateAndRate;
    bytes[at + 3] = (char) 0x40;
    // In a stereo MPEG-1 frame the tag comes after 4 bytes of header and 32 of side information,
    // hence 36. The flags behind it are 1, which announces a frame count and nothing more, stored
    // highest byte first. In all, 48 bytes from the start must lie within the block.
    bytes.copyFrom ("Xing", (int) at + 36, 4);
    const juce::uint8 framesField[] = { 0,
                                        0,
                                        0,
                                        1,
                                        (juce::uint8) (frames >> 24),
                                        (juce::uint8) (frames >> 16),
                                        (juce::uint8) (frames >> 8),
                                        (juce::uint8) frames };
    bytes.copyFrom (framesField, (int) at + 40, sizeof (framesField));
}

/** Two chains of frame headers woven into each other, 12 KB in all. A frame, junk, a frame: the
    decoder looks for a tag at its next stop, and finds one there, whose stride carries it past
    the first header of one chain (which a plain walk from header to header follows) into the
    frames of the other, each header 192 bytes into a frame of the first. The last frame of the
    second chain, at byte 11,786, may use intensity stereo. */
juce::MemoryBlock twoWovenChains (bool lastFrameUsesIntensity)
{
    constexpr size_t junk = 10, tagBytes = 64, inside = 192, frames = 29;
    // In numbers: the frames at 0 and 394 lead to the tag at 778, and the first chain begins at
    // 842. A stride of 96 from the tag ends at 874, past that first header, so the next header met
    // is the second chain's at 1034. Steps of 384 then stay on whichever chain they started on.
    constexpr size_t tag = 2 * frameBytes + junk, first = tag + tagBytes;
    // Ends exactly where the second chain's last frame does: 842 + 28 * 384 + 192 + 384 = 12,170
    // bytes. It is zeroed, so no stray bytes can pass for a header.
    juce::MemoryBlock bytes (first + (frames - 1) * frameBytes + inside + frameBytes, true);

    putFrameHeader (bytes, 0, false);
    putFrameHeader (bytes, frameBytes + junk, false);
    putTag (bytes, tag, 0x14);
    for (size_t i = 0; i < frames; ++i)
    {
        putFrameHeader (bytes, first + i * frameBytes, false);
        // Only a header of this second chain can carry the intensity bit, so a walk that keeps to
        // the first chain would miss it.
        putFrameHeader (bytes, first + i * frameBytes + inside, lastFrameUsesIntensity && i == frames - 1);
    }
    return bytes;
}

/** A stream behind a free-format frame carrying a VBR tag: a plain walk stops at the free-format
    header, the decoder steps one byte past it and decodes the stream. */
juce::MemoryBlock behindAFreeFormatTag (const juce::MemoryBlock& stream)
{
    // A bit rate index of 0, from the 0x00 passed below, is what makes the frame free-format: its
    // length cannot be worked out from the header. The tag ends at byte 48, and zeros fill the
    // space up to the stream at 200.
    juce::MemoryBlock bytes (200, true);
    bytes[0] = (char) 0xff;
    putTag (bytes, 0, 0x00, 20);
    bytes.append (stream.getData(), stream.getSize());
    return bytes;
}

//==============================================================================
enum class Outcome
{
    refused,
    loaded,
    // Loading and refusing are both accepted, but the frame limit, the finite samples and the
    // agreement with the sample store are still checked.
    either
};

// The content is a function, so the bytes are built when a case runs and not when the suite is
// registered.
struct HostileFile
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* fileName;
    std::function<juce::MemoryBlock()> content;
    Outcome outcome;
    juce::int64 maximumFrames = -1; // for a load: no more than this many playable frames
    // The default of 0 is checked as well: a file not expected to hold such samples must load
    // without one being replaced.
    int replacedSamples = 0; // for a load: how many non-finite samples were zeroed
};

class HostileAudioFile : public ::testing::TestWithParam<HostileFile>
{
};
} // namespace

// The direct decode comes first and its result decides what the sample store must do with the same
// file. That also gives the cases marked either a definite expectation for the second half.
TEST_P (HostileAudioFile, IsRefusedOrLoadedWithinItsBoundAndPlaysFinite)
{
    const auto& param = GetParam();
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile (param.fileName);
    const auto bytes = param.content();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    PreparedSample sample;
    const auto result = sampledecoding::decodeFile (file, sample);

    if (param.outcome == Outcome::refused)
    {
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    }
    if (param.outcome == Outcome::loaded)
    {
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    if (result.wasOk())
    {
        if (param.maximumFrames >= 0)
        {
            // The buffer has one sample more than the playable frames. It is left out of this
            // count, but the loop below includes it.
            EXPECT_LE (sample.buffer.getNumSamples() - 1, param.maximumFrames);
        }
        EXPECT_EQ (sample.replacedSamples, param.replacedSamples);
        for (int channel = 0; channel < sample.buffer.getNumChannels(); ++channel)
            for (int i = 0; i < sample.buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (sample.buffer.getSample (channel, i)));
    }

    auto processor = testhelpers::makePreparedProcessor();
    const int generation = partsOf (*processor).sampleStore.sampleGeneration;
    // Stored ahead of the load, so that a refused file which still changed the path would be
    // noticed.
    partsOf (*processor).sampleStore.setSamplePath ("/earlier/sample.wav");
    partsOf (*processor).sampleStore.loadSampleFromFile (file);

    if (result.failed())
    {
        EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration, generation);
        EXPECT_EQ (partsOf (*processor).sampleStore.getSamplePath(), "/earlier/sample.wav");
    }
    else
    {
        EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration, generation + 1);
    }

    // Rendering comes last and in both cases, so it covers a newly loaded sample as well as what a
    // refused load left in place.
    EXPECT_TRUE (fuzzinputs::rendersBounded (*processor, 6));
}

// After the outcome come the limit on playable frames and the number of samples zeroed. The two
// false WAV data lengths, 268,435,456 and 4,294,967,280 bytes, have opposite outcomes: the first
// loads what the file holds and the second is refused. The lambda at the end names each test after
// its entry.
INSTANTIATE_TEST_SUITE_P (
    Files,
    HostileAudioFile,
    ::testing::Values (
        // Lengths that the bytes cannot back: a truncated download loads what is there, a claim
        // beyond the size bound is refused before anything is allocated.
        HostileFile { "wavClaimingMoreDataThanTheFileHolds",
                      "long.wav",
                      [] { return wavClaimingDataBytes (1u << 28); },
                      Outcome::loaded,
                      2000 + 64 },
        HostileFile { "wavClaimingBeyondTheSizeBound",
                      "huge.wav",
                      [] { return wavClaimingDataBytes (0xfffffff0u); },
                      Outcome::refused },
        HostileFile { "truncatedWav",
                      "cut.wav",
                      [] { return firstPart (wav (2, 20000), 0.3); },
                      Outcome::loaded,
                      6000 + 20 },
        HostileFile { "wavWithZeroRate", "zero-rate.wav", [] { return wavWithFmt (1, 0); }, Outcome::refused },
        HostileFile { "wavWithHugeRate", "huge-rate.wav", [] { return wavWithFmt (1, 0x7fffffff); }, Outcome::refused },
        HostileFile { "wavWithTinyRate", "tiny-rate.wav", [] { return wavWithFmt (1, 3); }, Outcome::refused },
        HostileFile { "wavWithZeroChannels",
                      "no-channels.wav",
                      [] { return wavWithFmt (0, 48000); },
                      Outcome::refused },
        HostileFile { "wavWithHugeChannelCount",
                      "many-channels.wav",
                      [] { return wavWithFmt (65535, 48000); },
                      Outcome::refused },
        HostileFile { "wavWithOversizedSmplChunk",
                      "smpl.wav",
                      [] { return wavWithChunk ("smpl", 0x7ffffff0u); },
                      Outcome::refused },
        HostileFile { "wavWithOversizedBextChunk",
                      "bext.wav",
                      [] { return wavWithChunk ("bext", 0xfffffff0u); },
                      Outcome::refused },
        HostileFile { "wavWithListRunningPastTheEnd",
                      "list.wav",
                      [] { return wavWithChunk ("LIST", 100000u); },
                      Outcome::refused },
        HostileFile { "wavWithHonestUnknownChunk",
                      "junk.wav",
                      [] { return wavWithChunk ("junk", 64u); },
                      Outcome::loaded,
                      2000 },
        // Float data that is not a number comes out as silence, and is counted.
        HostileFile { "floatWavWithNanAndInfinity",
                      "nan.wav",
                      [] { return floatWavWithNonFinite (7); },
                      Outcome::loaded,
                      24000,
                      6858 },
        HostileFile { "floatAiffWithInfinity",
                      "inf.aif",
                      [] { return floatAiffWithInfinity(); },
                      Outcome::loaded,
                      24000,
                      240 },
        // AIFF headers that JUCE's reader divides by, loops over or allocates from.
        HostileFile { "aiffWithZeroSampleSize",
                      "zero-bits.aif",
                      []
                      {
                          Aiff a;
                          // A frame then has a size of zero bytes, and the default loop adds no
                          // sample data.
                          a.bits = 0;
                          return a.bytes();
                      },
                      Outcome::refused },
        HostileFile { "aiffWithOddSampleSize",
                      "odd-bits.aif",
                      []
                      {
                          Aiff a;
                          // Not a whole number of bytes; the default loop writes 12 / 8 = 1 byte
                          // for each sample.
                          a.bits = 12;
                          return a.bytes();
                      },
                      Outcome::refused },
        HostileFile { "aiffWithNegativeChannels",
                      "neg-channels.aif",
                      []
                      {
                          Aiff a;
                          // Goes into the header as the bytes ff fe. The sample loop has a limit
                          // of 2000 * -2 = -4000 and writes nothing.
                          a.channels = -2;
                          return a.bytes();
                      },
                      Outcome::refused },
        HostileFile { "aiffWithZeroRate",
                      "zero-rate.aif",
                      []
                      {
                          Aiff a;
                          // Becomes ten zero bytes in the header, while the 2000 frames of sample
                          // data stay as usual.
                          a.rate = 0.0;
                          return a.bytes();
                      },
                      Outcome::refused },
        HostileFile { "aiffClaimingMoreMarkersThanItHolds",
                      "markers.aif",
                      [] { return aiffWithMarkers (32767, 1); },
                      Outcome::refused },
        HostileFile { "aiffWithHonestMarkers",
                      "marked.aif",
                      [] { return aiffWithMarkers (3, 3); },
                      Outcome::loaded,
                      2000 },
        HostileFile { "aiffWithOversizedInstChunk",
                      "inst.aif",
                      [] { return aiffWithChunk ("INST", 0x7ffffff0u); },
                      Outcome::refused },
        HostileFile { "aiffWithOversizedCommentChunk",
                      "comt.aif",
                      [] { return aiffWithChunk ("COMT", 0x7ffffff0u); },
                      Outcome::refused },
        HostileFile { "aiffClaimingMoreFramesThanItHolds",
                      "long.aif",
                      []
                      {
                          Aiff a;
                          // The header claims 67,108,864 frames. The sample data is supplied
                          // separately because the default loop would write all 134,217,728 bytes
                          // of them; the 4000 bytes given hold 2000 mono frames of 16 bits.
                          a.frames = 1 << 26;
                          a.sampleData = [] (juce::MemoryOutputStream& o) { o.writeRepeatedByte (1, 4000); };
                          return a.bytes();
                      },
                      Outcome::loaded,
                      2000 + 4 },
        // Compressed streams cut short or with a forged length.
        HostileFile { "truncatedFlac", "cut.flac", [] { return firstPart (flac(), 0.5); }, Outcome::either, 24000 },
        HostileFile { "flacHeaderOnly",
                      "header.flac",
                      [] { return firstPart (flac(), 0.02); },
                      Outcome::either,
                      24000 },
        HostileFile { "flacClaimingFarMoreThanItsBytesHold",
                      "forged.flac",
                      [] { return flacClaiming ((juce::uint64) 1 << 27); },
                      Outcome::refused },
        HostileFile { "truncatedOgg", "cut.ogg", [] { return firstPart (ogg(), 0.5); }, Outcome::either, 24000 },
        HostileFile { "oggHeaderOnly", "header.ogg", [] { return firstPart (ogg(), 0.05); }, Outcome::either, 24000 },
        HostileFile { "truncatedMp3",
                      "cut.mp3",
                      [] { return firstPart (fixture ("joint-stereo.mp3"), 0.4); },
                      Outcome::either,
                      24000 },
        HostileFile { "jointStereoMp3",
                      "joint.mp3",
                      [] { return fixture ("joint-stereo.mp3"); },
                      Outcome::loaded,
                      24000 },
        HostileFile { "mp3WithIntensityStereo",
                      "intensity.mp3",
                      [] { return withIntensityStereo (fixture ("joint-stereo.mp3")); },
                      Outcome::refused },
        HostileFile { "mp3WithIntensityStereoInTheChainTheDecoderFollows",
                      "woven.mp3",
                      [] { return twoWovenChains (true); },
                      Outcome::refused },
        HostileFile { "mp3WithIntensityStereoBehindAFreeFormatTag",
                      "behind.mp3",
                      [] { return behindAFreeFormatTag (withIntensityStereo (fixture ("joint-stereo.mp3"))); },
                      Outcome::refused },
        HostileFile { "jointStereoMp3BehindAFreeFormatTag",
                      "behind-plain.mp3",
                      [] { return behindAFreeFormatTag (fixture ("joint-stereo.mp3")); },
                      Outcome::either,
                      24000 },
        HostileFile {
            "textRenamedToMp3",
            "notes.mp3",
            [] { return juce::MemoryBlock (juce::String::repeatedString ("no audio here. ", 300).toRawUTF8(), 4500); },
            Outcome::refused },
        HostileFile { "emptyWav", "empty.wav", [] { return juce::MemoryBlock(); }, Outcome::refused },
        HostileFile { "wavRenamedToFlac", "renamed.flac", [] { return wav (1, 2000); }, Outcome::refused }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Reading /dev/zero never comes to an end and /dev/null holds nothing, so both have to fail
// without waiting for the end of the data.
TEST (HostileAudioFile, DevicesAndFoldersAreNotRead)
{
    PreparedSample sample;
    EXPECT_TRUE (sampledecoding::decodeFile (juce::File ("/dev/zero"), sample).failed());
    EXPECT_TRUE (sampledecoding::decodeFile (juce::File ("/dev/null"), sample).failed());
}

// The forged count of the file table, this time handed over in memory. The honest stream goes into
// the same store afterwards, which shows that the store still accepts samples after a refusal.
TEST (HostileAudioFile, EmbeddedFlacClaimingFarMoreThanItsBytesHoldIsRefused)
{
    auto processor = testhelpers::makePreparedProcessor();
    const int generation = partsOf (*processor).sampleStore.sampleGeneration;
    EXPECT_FALSE (
        partsOf (*processor).sampleStore.loadSampleFromMemory (flacClaiming ((juce::uint64) 1 << 27), "forged"));
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration, generation);
    EXPECT_TRUE (partsOf (*processor).sampleStore.loadSampleFromMemory (flac (4000), "honest"));
}

/** The MP3 guard on its own: it follows the frames the decoder will decode, wherever a file
    leads the two apart, and lets through what holds no intensity stereo. */
struct Mp3Walk
{
    const char* name;
    std::function<juce::MemoryBlock()> content;
    // True means that the check has to fail and give intensity stereo as the reason, false that it
    // has to pass.
    bool refused;
};

class Mp3FrameWalk : public ::testing::TestWithParam<Mp3Walk>
{
};

// Runs the check without decoding anything. The message is tested too, since a file turned away
// for another reason would otherwise count as a success.
TEST_P (Mp3FrameWalk, RefusesIntensityStereoInEveryFrameTheDecoderReads)
{
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("walk.mp3");
    const auto bytes = GetParam().content();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto result = audiofilechecks::checkMp3Frames (file);
    EXPECT_EQ (result.failed(), GetParam().refused) << result.getErrorMessage();
    if (result.failed())
    {
        EXPECT_TRUE (result.getErrorMessage().contains ("intensity stereo"));
    }
}

// The woven chains and the free-format prefix each appear with intensity stereo and without it, so
// a check that objected to the layout itself would fail one of the two.
INSTANTIATE_TEST_SUITE_P (
    Files,
    Mp3FrameWalk,
    ::testing::Values (
        Mp3Walk { "wovenChainsWithIntensityStereoNearTheEnd", [] { return twoWovenChains (true); }, true },
        Mp3Walk { "wovenChainsWithout", [] { return twoWovenChains (false); }, false },
        Mp3Walk { "intensityStereoBehindAFreeFormatTag",
                  [] { return behindAFreeFormatTag (withIntensityStereo (fixture ("joint-stereo.mp3"))); },
                  true },
        Mp3Walk { "jointStereoBehindAFreeFormatTag",
                  [] { return behindAFreeFormatTag (fixture ("joint-stereo.mp3")); },
                  false },
        Mp3Walk { "jointStereoWithItsInfoTag", [] { return fixture ("joint-stereo.mp3"); }, false },
        Mp3Walk { "monoTone", [] { return fixture ("tone-a3.mp3"); }, false },
        Mp3Walk { "intensityStereoBehindAFreeFormatHeaderAtTheEnd",
                  []
                  {
                      // After junk and a frame, a free-format header
                      // 30 bytes before the end, where a tag's name
                      // would lie past it: what the decoder reads there
                      // is not the file's, and may carry it on.
                      juce::MemoryBlock bytes (5 + frameBytes + 30, true);
                      // The frame at 5 ends at 389, where the free-format header goes. A tag's
                      // name would start 36 bytes on, at 425, but the file ends at 419. The header
                      // with intensity stereo sits at 393, directly behind the free-format one.
                      putFrameHeader (bytes, 5, false);
                      const juce::uint8 freeFormat[] = { 0xff, 0xfb, 0x00, 0x40 };
                      bytes.copyFrom (freeFormat, 5 + frameBytes, sizeof (freeFormat));
                      putFrameHeader (bytes, 5 + frameBytes + 4, true);
                      return bytes;
                  },
                  true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
