#include "AudioFileChecks.h"
#include "FileFormats.h"

#include <cstring>

namespace audiofilechecks
{
namespace
{
    constexpr juce::uint32 fourCC (const char* name) noexcept
    {
        return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
               | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
    }

    juce::String chunkText (juce::uint32 type)
    {
        juce::String text;
        for (int i = 0; i < 4; ++i)
        {
            const auto c = (char) ((type >> (8 * i)) & 0xff);
            text << (c >= 32 && c < 127 ? juce::String::charToString (c) : juce::String ("?"));
        }
        return text;
    }

    juce::Result chunkTooLong (juce::uint32 type, juce::int64 length)
    {
        return juce::Result::fail ("its \"" + chunkText (type) + "\" chunk claims " + juce::String (length)
                                   + " bytes, more than the file holds");
    }

    // JUCE's WAV reader allocates these chunks' declared size before reading them, and loops
    // over LIST entries until the chunk's declared end, which a short file never reaches.
    bool isWavMetadata (juce::uint32 type) noexcept
    {
        for (auto* name : { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "Trkn", "LIST", "acid" })
            if (type == fourCC (name))
                return true;
        return false;
    }

    juce::Result checkWav (juce::InputStream& in, bool isRF64)
    {
        const auto size = in.getTotalLength();
        in.setPosition (4);
        auto end = (juce::int64) (juce::uint32) in.readInt() + 8;
        if (in.readInt() != (int) fourCC ("WAVE"))
            return juce::Result::ok(); // not WAV after all: the readers will say so

        juce::int64 rf64DataLength = 0;
        juce::int64 position = 12;

        if (isRF64)
        {
            if (in.readInt() != (int) fourCC ("ds64"))
                return juce::Result::ok();
            const auto length = (juce::uint32) in.readInt();
            end = in.readInt64() + 8;
            rf64DataLength = in.readInt64();
            position = 20 + (juce::int64) length + (length & 1);
        }

        end = juce::jmin (end, size);

        while (position + 8 <= end)
        {
            in.setPosition (position);
            const auto type = (juce::uint32) in.readInt();
            const auto length = (juce::int64) (juce::uint32) in.readInt();
            const auto body = position + 8;

            if (isWavMetadata (type) && body + length > size)
                return chunkTooLong (type, length);

            auto next = body + length + (length & 1);
            if (isRF64 && type == fourCC ("data") && rf64DataLength > 0)
                next = body + rf64DataLength + (rf64DataLength & 1);

            if (next <= position)
                break;
            position = next;
        }

        return juce::Result::ok();
    }

    juce::Result checkAiff (juce::InputStream& in)
    {
        const auto size = in.getTotalLength();
        in.setPosition (4);
        const auto end = juce::jmin (size, (juce::int64) (juce::uint32) in.readIntBigEndian() + 8);
        const auto kind = (juce::uint32) in.readInt();
        if (kind != fourCC ("AIFF") && kind != fourCC ("AIFC"))
            return juce::Result::ok();

        juce::int64 position = 12;

        while (position + 8 <= end)
        {
            in.setPosition (position);
            const auto type = (juce::uint32) in.readInt();
            const auto length = (juce::int64) (juce::uint32) in.readIntBigEndian();
            const auto body = position + 8;

            if (type == fourCC ("COMM"))
            {
                // The reader divides by the frame size it works out from these two.
                const int channels = in.readShortBigEndian();
                in.readIntBigEndian();
                const int bits = in.readShortBigEndian();

                if (channels < 1)
                    return juce::Result::fail ("its header gives " + juce::String (channels) + " channels");
                if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
                    return juce::Result::fail ("its samples are " + juce::String (bits)
                                               + " bits wide, which cannot be read");
            }
            else if (type == fourCC ("MARK") || type == fourCC ("COMT"))
            {
                // The reader loops over the declared count; each entry takes 8 bytes or more.
                if (body + length > size)
                    return chunkTooLong (type, length);

                const auto count = (juce::int64) (juce::uint16) in.readShortBigEndian();
                if (2 + count * 8 > length)
                    return juce::Result::fail ("its \"" + chunkText (type) + "\" chunk claims " + juce::String (count)
                                               + " entries in " + juce::String (length) + " bytes");
            }
            else if (type == fourCC ("INST") || type == fourCC ("basc") || type == fourCC ("cate"))
            {
                if (body + length > size)
                    return chunkTooLong (type, length);
            }

            position = (body + length + 1) & ~(juce::int64) 1;
        }

        return juce::Result::ok();
    }

    /** What JUCE's MP3 decoder makes of a 32-bit word: whether it takes it for a frame
        header (given the layer of the frames before it, 0 for none), and if so the
        frame's layer and its whole length in bytes (0 where the decoder stops: free format). */
    struct MpegHeader
    {
        bool valid = false;
        int layer = 0, length = 0;
    };

    MpegHeader readMpegHeader (juce::uint32 header, int previousLayer) noexcept
    {
        MpegHeader result;
        const int layer = 4 - (int) ((header >> 17) & 3);

        // The decoder's own test, including its reading of the reserved version as MPEG-2.5.
        if ((header & 0xffe00000u) != 0xffe00000u || layer == 4 || (previousLayer > 0 && layer != previousLayer)
            || ((header >> 12) & 15) == 15 || ((header >> 10) & 3) == 3 || (header & 3) == 2)
            return result;

        static constexpr int bitrates[2][3][15] = {
            { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
              { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
              { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
            { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } }
        };
        static constexpr int frequencies[] = { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };

        const bool mpeg25 = (header & (1u << 20)) == 0;
        const int lsf = mpeg25 ? 1 : ((header & (1u << 19)) != 0 ? 0 : 1);
        const int rateIndex = (int) ((header >> 10) & 3) + (mpeg25 ? 6 : lsf * 3);
        const int bitrateIndex = (int) ((header >> 12) & 15);
        const int padding = (int) ((header >> 9) & 1);
        const int frequency = frequencies[rateIndex];
        const int kbps = bitrates[lsf][layer - 1][bitrateIndex];

        result.valid = true;
        result.layer = layer;
        if (bitrateIndex == 0)
            return result;

        if (layer == 1)
            result.length = ((kbps * 12000) / frequency + padding) * 4;
        else if (layer == 2)
            result.length = (kbps * 144000) / frequency + padding;
        else
            result.length = (kbps * 144000) / (frequency << lsf) + padding;
        return result;
    }

    /** What JUCE's MP3 decoder makes of the bytes where it looks for a Xing or Info tag: it
        reads them as a Layer III header without checking the sync bits, and when the tag's
        name sits where such a frame's side information ends, it steps over `skip` bytes (by
        its own reckoning, which ignores padding) instead of decoding a frame there.
        `uncertain` when the name would lie past the end of the file. */
    struct VbrTag
    {
        bool found = false, uncertain = false;
        int skip = 0;
    };

    VbrTag readVbrTag (const juce::uint8* data, juce::int64 size, juce::int64 position) noexcept
    {
        VbrTag tag;
        const auto* d = data + position;
        if (((d[1] >> 1) & 3) != 1)
            return tag;

        static constexpr int bitrates[2][16] = {
            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1 },
            { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1 }
        };
        static constexpr int rates[3][4] = { { 22050, 24000, 16000, -1 },
                                             { 44100, 48000, 32000, -1 },
                                             { 11025, 12000, 8000, -1 } };

        const int type = (d[1] >> 3) & 1;
        const int rateIndex = (d[2] >> 2) & 3;
        const int mode = (d[3] >> 6) & 3;
        const int bitrate = bitrates[type][(d[2] >> 4) & 15];
        const int rate = (d[1] >> 4) == 0xe ? rates[2][rateIndex] : rates[type][rateIndex];
        const int nameOffset = type != 0 ? (mode != 3 ? 36 : 21) : (mode != 3 ? 21 : 13);

        if (position + nameOffset + 4 > size)
        {
            tag.uncertain = true;
            return tag;
        }

        const auto* name = d + nameOffset;
        tag.found = std::memcmp (name, "Xing", 4) == 0 || std::memcmp (name, "Info", 4) == 0;
        tag.skip = ((type + 1) * 72000 * bitrate) / rate;
        return tag;
    }
} // namespace

juce::Result checkContainer (juce::InputStream& stream)
{
    stream.setPosition (0);
    const auto magic = (juce::uint32) stream.readInt();

    juce::Result result = juce::Result::ok();
    if (magic == fourCC ("RIFF") || magic == fourCC ("RF64"))
        result = checkWav (stream, magic == fourCC ("RF64"));
    else if (magic == fourCC ("FORM"))
        result = checkAiff (stream);

    stream.setPosition (0);
    return result;
}

juce::Result checkMp3Frames (const juce::File& file)
{
    // Mapped rather than read: the whole file is looked at, and it may be large.
    const juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);
    if (mapped.getData() == nullptr)
        return juce::Result::ok(); // unreadable: the reader fails on its own

    const auto* data = static_cast<const juce::uint8*> (mapped.getData());
    const auto size = (juce::int64) mapped.getSize();
    juce::int64 position = 0;

    // The frames are followed as the decoder follows them: past an ID3v2 tag, from header to
    // header, byte by byte where it searches for the next one, and over the stretches it takes
    // for a VBR tag frame. Following them (instead of looking at every byte) keeps audio data
    // that happens to look like a header out of it; following them exactly keeps a file from
    // leading this walk down one chain of headers and the decoder down another.
    if (size >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3' && data[4] != 0xff
        && ((data[6] | data[7] | data[8] | data[9]) & 0x80) == 0)
        position = 10
                   + (((juce::int64) data[6] << 21) | ((juce::int64) data[7] << 14) | ((juce::int64) data[8] << 7)
                      | (juce::int64) data[9]);

    const auto wordAt = [data] (juce::int64 at)
    {
        return ((juce::uint32) data[at] << 24) | ((juce::uint32) data[at + 1] << 16)
               | ((juce::uint32) data[at + 2] << 8) | (juce::uint32) data[at + 3];
    };
    const auto usesIntensityStereo = [] (juce::uint32 word, int layer)
    { return layer == 3 && ((word >> 6) & 3) == 1 && ((word >> 4) & 1) != 0; };
    const auto refusal = []
    { return juce::Result::fail ("it uses MP3 intensity stereo, which cannot be decoded here"); };

    int layer = 0; // of the last frame the decoder decoded; the frames it skips as tags leave it
    bool nothingDecodedYet = true; // until then the decoder looks for a tag at every stop
    bool cameAcrossJunk = true; // so does it at the first stop after bytes that were no frame

    while (position + 4 <= size)
    {
        if (nothingDecodedYet || cameAcrossJunk)
        {
            cameAcrossJunk = false;
            const auto tag = readVbrTag (data, size, position);

            if (tag.uncertain)
            {
                // Past the file's end the decoder reads whatever its stack held, so any header
                // from here on may be decoded; the bytes left are too few to matter otherwise.
                for (auto at = position; at + 4 <= size; ++at)
                    if (const auto header = readMpegHeader (wordAt (at), layer == 3 ? 0 : layer);
                        header.valid && usesIntensityStereo (wordAt (at), header.layer))
                        return refusal();
                break;
            }

            if (tag.found)
            {
                position += juce::jmax (1, tag.skip);
                continue;
            }
        }

        auto next = position;
        while (next + 4 <= size && ! readMpegHeader (wordAt (next), layer).valid)
            ++next;
        if (next + 4 > size)
            break;

        if (next > position)
        {
            cameAcrossJunk = true;
            nothingDecodedYet = false;
        }

        const auto word = wordAt (next);
        const auto header = readMpegHeader (word, layer);
        if (header.length <= 0)
            break; // the decoder stops at a free-format frame

        if (usesIntensityStereo (word, header.layer))
            return refusal();

        layer = header.layer;
        nothingDecodedYet = false;
        position = next + header.length;
    }

    return juce::Result::ok();
}

juce::int64 framesToRead (const juce::AudioFormatReader& reader, juce::int64 streamBytes)
{
    const auto declared = reader.lengthInSamples;
    const auto channels = (juce::int64) juce::jmax (1u, reader.numChannels);
    const auto format = reader.getFormatName();

    if (format == "WAV file" || format == "AIFF file")
    {
        const auto bytesPerFrame = channels * (juce::int64) juce::jmax (1u, reader.bitsPerSample / 8);
        return juce::jmin (declared, streamBytes / bytesPerFrame);
    }

    const auto perByte =
        format == "MP3 file" ? fileformats::maximumMp3SamplesPerByte : fileformats::maximumCompressedSamplesPerByte;
    if (declared > 0 && declared * channels / perByte > streamBytes)
        return -1;

    return declared;
}
} // namespace audiofilechecks
