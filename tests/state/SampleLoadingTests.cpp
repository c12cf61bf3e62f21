/*
 * Feeds the processor's sample store with files, with encoded bytes in memory and with the
 * built-in tone, then checks what was installed and what was left alone. Test audio is generated
 * by makeAudio and tone, encoded by writeAudio, loaded into a processor from freshProcessor and
 * read back through partsOf. A successful file load raises the generation by one, appends one
 * silent sample and updates name, path and modified flag, while a load from memory leaves path and
 * flag alone. For refused input a Snapshot is taken before the load and compared after it. The
 * header checks bypass the store and hand a StubReader straight to readWhole.
 */
#include "state/SampleDecoding.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
using Generator = std::function<float (int channel, int index)>;

// Calls the generator once for every sample, channel by channel, so a generator may vary with both
// the channel and the index.
juce::AudioBuffer<float> makeAudio (int channels, int length, const Generator& generate)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, generate (channel, i));
    return buffer;
}

// Returns a sine plus its second harmonic at 0.3 of the level, the same for every channel. The two
// together peak at about 1.14 times the level, so the default of 0.4 reaches roughly 0.45 and
// stays clear of clipping in integer formats.
Generator tone (double hz, double rate, float level = 0.4f)
{
    // Captures by value, because the generator outlives this call and its parameters.
    return [=] (int, int i)
    {
        const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
        return level * (float) (std::sin (phase) + 0.3 * std::sin (2.0 * phase));
    };
}

/** Writes audio through one of JUCE's writers, as another program would have. */
bool writeAudio (juce::OutputStream* stream,
                 juce::AudioFormat& format,
                 const juce::AudioBuffer<float>& audio,
                 double rate,
                 int bits,
                 int quality = 0)
{
    // Once created, the writer owns the stream. Its destructor finishes the file, so the output is
    // complete only after this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream, rate, (unsigned int) audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
    {
        // Without a writer nobody has taken the stream over, so it is freed here. The caller must
        // not touch the stream after either outcome.
        delete stream;
        return false;
    }
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool writeFile (const juce::File& file,
                juce::AudioFormat& format,
                const juce::AudioBuffer<float>& audio,
                double rate,
                int bits,
                int quality = 0)
{
    // An output stream opened on an existing file appends to it, so old content has to go first.
    file.deleteFile();
    // Releases the stream because writeAudio takes ownership of the raw pointer.
    return writeAudio (file.createOutputStream().release(), format, audio, rate, bits, quality);
}

// Encodes at 24 bits into memory. The block may be read after writeAudio returns, since writer and
// stream are gone by then and have flushed into it.
juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& audio, double rate)
{
    juce::MemoryBlock bytes;
    juce::FlacAudioFormat flac;
    EXPECT_TRUE (writeAudio (new juce::MemoryOutputStream (bytes, false), flac, audio, rate, 24));
    return bytes;
}

// Distance between two frequencies in hundredths of a semitone, negative when the measured one is
// lower. A tolerance of 5 cents around 220 Hz allows about 0.64 Hz, while an octave error gives
// 1200. A measured pitch of 0 gives minus infinity, which fails any EXPECT_NEAR.
double cents (double measured, double expected) { return 1200.0 * std::log2 (measured / expected); }

/** What a failed load must leave exactly as it was. */
struct Snapshot
{
    // Reads the values one after another, so nothing may load a sample into this processor while a
    // snapshot is being taken.
    explicit Snapshot (KettlewaxAudioProcessor& p)
        : sample (partsOf (p).sampleStore.getLoadedSample())
        , semitoneOffset (partsOf (p).sampleStore.semitoneOffset.load())
        , generation (partsOf (p).sampleStore.sampleGeneration.load())
        , pitch (partsOf (p).handOff.detectedPitchHz.load())
        , modified (partsOf (p).handOff.presetModified.load())
        , name (partsOf (p).sampleStore.getSampleName())
        , path (partsOf (p).sampleStore.getSamplePath())
    {
    }

    void expectUnchanged (KettlewaxAudioProcessor& p) const
    {
        // The record never changes once installed, so the same record means the same sample.
        EXPECT_EQ (partsOf (p).sampleStore.getLoadedSample(), sample);
        EXPECT_EQ (partsOf (p).sampleStore.semitoneOffset.load(), semitoneOffset);
        // Catches an install that put equal values back, since every install raises the
        // generation.
        EXPECT_EQ (partsOf (p).sampleStore.sampleGeneration.load(), generation);
        EXPECT_EQ (partsOf (p).handOff.detectedPitchHz.load(), pitch);
        EXPECT_EQ (partsOf (p).handOff.presetModified.load(), modified);
        EXPECT_EQ (partsOf (p).sampleStore.getSampleName(), name);
        EXPECT_EQ (partsOf (p).sampleStore.getSamplePath(), path);
    }

    LoadedSample::Ptr sample;
    int semitoneOffset, generation;
    float pitch;
    bool modified;
    juce::String name, path;
};

// Gives each test a known start whose values differ from what a file load leaves behind: offset 0
// instead of 12, a path no test writes to, and a cleared modified flag. A change, or a wrongly
// reset path, therefore shows up.
std::unique_ptr<KettlewaxAudioProcessor> freshProcessor()
{
    auto processor = testhelpers::makePreparedProcessor();
    partsOf (*processor).sampleStore.installBuiltInTone();
    partsOf (*processor).sampleStore.setSamplePath ("/earlier/sample.wav");
    partsOf (*processor).handOff.presetModified.store (false);
    return processor;
}
} // namespace

//==============================================================================
struct FormatCase
{
    const char* name;
    const char* extension;
    // Returns a new object that the caller must own. A factory is used because test parameters are
    // copied and a format object is not copyable.
    std::function<juce::AudioFormat*()> makeFormat;
    // The quality is an index into the format's own list of options. The Ogg case uses 5, the
    // others 0.
    int bits, quality;
    double rate;
};

class SampleLoadingFormats : public ::testing::TestWithParam<FormatCase>
{
};

// Writes 1.5 seconds of stereo tone in the given format, loads it through the store and checks
// every value that the install publishes.
TEST_P (SampleLoadingFormats, InstallsADecodedFileWithItsAnalysis)
{
    const auto& format = GetParam();
    // Gives 72000 frames at 48 kHz and 33075 at 22.05 kHz, so the tone lasts equally long at each
    // rate.
    const int frames = (int) (1.5 * format.rate);
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile (juce::String ("Tone.") + format.extension);
    std::unique_ptr<juce::AudioFormat> writerFormat (format.makeFormat());
    ASSERT_TRUE (writeFile (file,
                            *writerFormat,
                            makeAudio (2, frames, tone (220.0, format.rate)),
                            format.rate,
                            format.bits,
                            format.quality));

    auto processor = freshProcessor();
    const int generation = partsOf (*processor).sampleStore.sampleGeneration.load();
    partsOf (*processor).sampleStore.loadSampleFromFile (file);

    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), generation + 1);
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumChannels(), 2);
    // The loaded buffer is one sample longer than the file, and that last sample is zero. A file
    // of 72000 frames gives 72001 samples, with the zero at index 72000.
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumSamples(), frames + 1);
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getSample (0, frames), 0.0f);
    // The file's own rate is kept; the frame count above shows that nothing was resampled on
    // loading.
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->sourceSampleRate, format.rate);
    // Decoded files carry an offset of 12 semitones, whereas the built-in tone carries 0.
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->semitoneOffset, 12);
    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), "Tone");
    EXPECT_EQ (partsOf (*processor).sampleStore.getSamplePath(), file.getFullPathName());
    EXPECT_TRUE (partsOf (*processor).handOff.presetModified.load());
    // The tone has a second harmonic at 440 Hz, so this also fails if the detector picks the
    // octave.
    EXPECT_NEAR (cents (partsOf (*processor).handOff.detectedPitchHz.load(), 220.0), 0.0, 5.0);
    // Asserted rather than expected, as the loop checks below mean nothing without a loop.
    ASSERT_GT (partsOf (*processor).sampleStore.getLoadedSample()->loopLength, 0);
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->loop.getNumChannels(), 2);
    // The loop buffer also holds one sample more than the loop length.
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->loop.getNumSamples(),
               partsOf (*processor).sampleStore.getLoadedSample()->loopLength + 1);
    // The tone starts at once without leading silence, so the start offset has to stay close to
    // zero.
    EXPECT_LT (partsOf (*processor).sampleStore.getLoadedSample()->startOffset, 10);
}

// The rates run from 22.05 to 96 kHz and the depths are 16 and 24 bits. The last case shows that
// the extension is matched without regard to case.
INSTANTIATE_TEST_SUITE_P (
    Formats,
    SampleLoadingFormats,
    ::testing::Values (
        FormatCase { "wav", "wav", [] { return new juce::WavAudioFormat(); }, 24, 0, 48000.0 },
        FormatCase { "aiff", "aif", [] { return new juce::AiffAudioFormat(); }, 16, 0, 44100.0 },
        FormatCase { "flac", "flac", [] { return new juce::FlacAudioFormat(); }, 24, 0, 96000.0 },
        FormatCase { "ogg", "ogg", [] { return new juce::OggVorbisAudioFormat(); }, 16, 5, 44100.0 },
        FormatCase { "upperCaseExtension", "WAV", [] { return new juce::WavAudioFormat(); }, 16, 0, 22050.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// tests/fixtures/audio/tone-a3.mp3 is our own tone, 1.5 s of 220 + 440 Hz at 44.1 kHz mono:
//   sox -n -r 44100 -c 1 -b 16 tone-a3.wav synth 1.5 sine 220 sine 440 remix - gain -8 fade 0.005 1.5 0.3
//   lame --quiet -b 64 -m m tone-a3.wav tone-a3.mp3
TEST (SampleLoading, DecodesMp3WithJucesOwnDecoder)
{
    // The macro must expand to a string literal, since it is joined to the rest of the path at
    // compile time.
    const juce::File file (KETTLEWAX_TEST_FIXTURES "/audio/tone-a3.mp3");
    ASSERT_TRUE (file.existsAsFile());

    auto processor = freshProcessor();
    partsOf (*processor).sampleStore.loadSampleFromFile (file);

    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), "tone-a3");
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumChannels(), 1);
    // 1.5 seconds at 44.1 kHz are 66150 frames. This is a lower bound because the exact decoded
    // length depends on the encoder.
    EXPECT_GE (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumSamples(),
               66150); // plus the encoder's padding
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->sourceSampleRate, 44100.0);
    EXPECT_NEAR (cents (partsOf (*processor).handOff.detectedPitchHz.load(), 220.0), 0.0, 5.0);
}

//==============================================================================
struct ChannelCase
{
    const char* name;
    std::vector<float> levels; // per channel; 0 = digital silence
    int expectedSource; // the channel copied over every other, -1 when left as read
};

class SampleLoadingDeadChannel : public ::testing::TestWithParam<ChannelCase>
{
};

// Gives each channel its own pitch and level, then checks whether the loader copied one channel
// over the rest or kept them apart.
TEST_P (SampleLoadingDeadChannel, CopiesTheLouderChannelOnlyWhenTheOtherIsSixtyDecibelsDown)
{
    const auto& levels = GetParam().levels;
    const int channels = (int) levels.size();
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("channels.wav");
    // Channel 0 plays 220 Hz, channel 1 440 Hz and channel 2 660 Hz. With different pitches a
    // copied channel matches its source sample for sample, and an untouched one does not. The tone
    // runs at level 1 so that the case's level alone sets the loudness.
    const auto audio =
        makeAudio (channels,
                   48000,
                   [&] (int channel, int i)
                   { return levels[(size_t) channel] * tone (220.0 * (channel + 1), 48000.0, 1.0f) (channel, i); });
    juce::WavAudioFormat wav;
    // 24 bits keep the quiet channels accurate. At 70 dB down the level is about 0.000158, which
    // is only some five steps of a 16-bit file.
    ASSERT_TRUE (writeFile (file, wav, audio, 48000.0, 24));

    auto processor = freshProcessor();
    partsOf (*processor).sampleStore.loadSampleFromFile (file);
    const auto loaded = partsOf (*processor).sampleStore.getLoadedSample();
    const auto& sample = loaded->buffer;
    ASSERT_EQ (sample.getNumChannels(), channels);
    ASSERT_EQ (sample.getNumSamples(), 48001);

    const int source = GetParam().expectedSource;
    for (int channel = 0; channel < channels; ++channel)
    {
        // With no expected source a channel is compared with itself, so the difference is zero by
        // definition and the level check below decides the case.
        const int expectedFrom = source >= 0 ? source : channel;
        float largestDifference = 0.0f;
        for (int i = 0; i < 48001; ++i)
            largestDifference =
                juce::jmax (largestDifference,
                            std::abs (sample.getSample (channel, i) - sample.getSample (expectedFrom, i)));
        // Demands exact equality, since a copied channel must be identical and not merely close.
        EXPECT_EQ (largestDifference, 0.0f) << "channel " << channel;

        // Left as read: each channel keeps its own level.
        if (source < 0 && channel > 0 && levels[0] > 0.0f)
        {
            // Compares ratios, so one gain applied to all channels cancels out. At 50 dB down the
            // expected ratio is 0.00316 with a tolerance of 2 percent of that. The condition above
            // keeps a silent channel 0 from becoming the divisor.
            EXPECT_NEAR (sample.getRMSLevel (channel, 0, 48000) / sample.getRMSLevel (0, 0, 48000),
                         levels[(size_t) channel] / levels[0],
                         0.02 * levels[(size_t) channel] / levels[0]);
        }
    }
}

// Factors of 0.000316 and 0.00316 are 70 and 50 dB down, one on each side of the 60 dB limit. In
// the three-channel case one dead channel is enough to have channel 0 copied over both others,
// including the one at 0.3. With every channel silent, or just one channel, there is nothing to
// copy from.
INSTANTIATE_TEST_SUITE_P (Cases,
                          SampleLoadingDeadChannel,
                          ::testing::Values (ChannelCase { "rightSilent", { 0.5f, 0.0f }, 0 },
                                             ChannelCase { "leftSilent", { 0.0f, 0.5f }, 1 },
                                             ChannelCase { "bothSilent", { 0.0f, 0.0f }, -1 },
                                             ChannelCase { "rightSeventyDecibelsDown", { 0.5f, 0.5f * 0.000316f }, 0 },
                                             ChannelCase { "rightFiftyDecibelsDown", { 0.5f, 0.5f * 0.00316f }, -1 },
                                             ChannelCase { "threeChannelsMiddleSilent", { 0.5f, 0.0f, 0.3f }, 0 },
                                             ChannelCase { "mono", { 0.5f }, -1 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct NameCase
{
    const char* fileName;
    const char* expectedName;
};

class SampleLoadingNames : public ::testing::TestWithParam<NameCase>
{
};

// A file without any extension is claimed by no format; its content decides instead.
TEST_P (SampleLoadingNames, NamesTheSampleAfterTheFile)
{
    // The bytes are WAV in every case, so the cases differ in the file name alone.
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile (GetParam().fileName);
    juce::WavAudioFormat wav;
    ASSERT_TRUE (writeFile (file, wav, makeAudio (1, 30000, tone (330.0, 48000.0)), 48000.0, 16));

    auto processor = freshProcessor();
    partsOf (*processor).sampleStore.loadSampleFromFile (file);

    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), GetParam().expectedName);
    EXPECT_EQ (partsOf (*processor).sampleStore.getSamplePath(), file.getFullPathName());
    // The 30000 frames written plus the appended silent one.
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumSamples(), 30001);
}

// Only the last extension is dropped, so "Kick.Hard.wav" keeps its inner dot. Spaces and brackets
// pass through unchanged.
INSTANTIATE_TEST_SUITE_P (Names,
                          SampleLoadingNames,
                          ::testing::Values (NameCase { "Kick.Hard.wav", "Kick.Hard" },
                                             NameCase { "Kick", "Kick" },
                                             NameCase { "Bass 1 (soft).wav", "Bass 1 (soft)" }));

//==============================================================================
namespace
{
// A valid 16-bit WAV at 48 kHz, used both as the base for forgedWav and as sound audio offered
// under an unsuitable name.
juce::MemoryBlock wavBytes (int channels, int frames)
{
    juce::MemoryBlock bytes;
    juce::WavAudioFormat wav;
    writeAudio (new juce::MemoryOutputStream (bytes, false),
                wav,
                makeAudio (channels, frames, tone (220.0, 48000.0)),
                48000.0,
                16);
    return bytes;
}

/** A WAV whose data chunk claims far more than the file holds, as a damaged or forged
    header would. */
juce::MemoryBlock forgedWav (int channels)
{
    // 100 frames are just 200 bytes of audio in mono and 400 in stereo.
    auto bytes = wavBytes (channels, 100);
    const auto* data = static_cast<const char*> (bytes.getData());
    // Starts after the 12 bytes of RIFF header and searches byte by byte for the chunk id. The
    // bound leaves room for the id and its four size bytes, so the write at i + 4 stays inside the
    // block.
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
    {
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            // WAV sizes are little-endian, hence the swap on big-endian machines. The claim is
            // 4294967280 bytes, or 2147483640 mono frames of 16 bits. That still fits in an int,
            // so a range check on the frame count alone would let it through.
            const juce::uint32 huge = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0xfffffff0u);
            bytes.copyFrom (&huge, (int) i + 4, 4);
            // Stops at the first match, so the same four letters inside the audio would not be
            // patched.
            break;
        }
    }
    return bytes;
}
} // namespace

struct RefusedCase
{
    const char* name;
    const char* fileName;
    // A function rather than the bytes themselves, so the content is built when the test runs and
    // not while the cases are being registered.
    std::function<juce::MemoryBlock()> content;
};

class SampleLoadingRefused : public ::testing::TestWithParam<RefusedCase>
{
};

// Loads the refused file through the store and checks that nothing moved, then decodes it directly
// to see that the refusal is reported with a message.
TEST_P (SampleLoadingRefused, LeavesEverythingAsItWas)
{
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile (GetParam().fileName);
    const auto content = GetParam().content();
    ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

    auto processor = freshProcessor();
    // Taken after freshProcessor has finished and before the load, otherwise the comparison would
    // cover the wrong span.
    const Snapshot before (*processor);
    partsOf (*processor).sampleStore.loadSampleFromFile (file);
    before.expectUnchanged (*processor);

    // The store's own load is judged by its effects alone, so the result and its message are
    // checked on decodeFile.
    PreparedSample sample;
    const auto result = sampledecoding::decodeFile (file, sample);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
}

// The m4a and xyz cases hold perfectly valid WAV bytes, so it is the extension that gets them
// refused. The content decides just for names without an extension, as in SampleLoadingNames. The
// text case passes its length of 25 to leave out the terminating zero.
INSTANTIATE_TEST_SUITE_P (
    Files,
    SampleLoadingRefused,
    ::testing::Values (RefusedCase { "textPretendingToBeWav",
                                     "notes.wav",
                                     [] { return juce::MemoryBlock ("just some words, no audio", 25); } },
                       RefusedCase { "emptyFlac", "empty.flac", [] { return juce::MemoryBlock(); } },
                       RefusedCase { "m4aHasNoDecoder", "song.m4a", [] { return wavBytes (1, 1000); } },
                       RefusedCase { "unknownExtension", "sample.xyz", [] { return wavBytes (1, 1000); } },
                       RefusedCase { "forgedHeaderMono", "forged.wav", [] { return forgedWav (1); } },
                       RefusedCase { "forgedHeaderStereo", "forged2.wav", [] { return forgedWav (2); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
namespace
{
/** A reader that reports whatever a damaged header might, and reads silence. */
struct StubReader : juce::AudioFormatReader
{
    // Sets the header fields directly, with no stream behind them, so values that no real file
    // could hold can be tried.
    StubReader (unsigned int channels, double rate, juce::int64 length) : AudioFormatReader (nullptr, "stub")
    {
        numChannels = channels;
        sampleRate = rate;
        lengthInSamples = length;
        bitsPerSample = 32;
        // Tells the caller that the int buffers hold 32-bit float patterns. All bits zero then
        // means 0.0f.
        usesFloatingPointData = true;
    }

    // Ignores the start position, as every part of the stub is silent. It reports success whatever
    // the header says, so a refusal must come from the checks in readWhole and not from a failed
    // read.
    bool readSamples (int* const* destChannels,
                      int numDestChannels,
                      int startOffsetInDestBuffer,
                      juce::int64,
                      int numSamples) override
    {
        for (int channel = 0; channel < numDestChannels; ++channel)
            if (destChannels[channel] != nullptr)
                juce::zeromem (destChannels[channel] + startOffsetInDestBuffer, sizeof (int) * (size_t) numSamples);
        return true;
    }
};
} // namespace

struct ReaderCase
{
    const char* name;
    unsigned int channels;
    double rate;
    juce::int64 length;
    bool accepted;
};

class SampleLoadingReaderChecks : public ::testing::TestWithParam<ReaderCase>
{
};

// Passes one set of header values to readWhole. An accepted one gives the stated channels and
// length plus one sample; a refused one must leave the output without a buffer.
TEST_P (SampleLoadingReaderChecks, RefusesUnusableHeaders)
{
    const auto& c = GetParam();
    StubReader reader (c.channels, c.rate, c.length);
    PreparedSample sample;

    const auto result = sampledecoding::readWhole (reader, sample);

    EXPECT_EQ (result.wasOk(), c.accepted) << result.getErrorMessage();
    if (c.accepted)
    {
        EXPECT_EQ (sample.buffer.getNumChannels(), (int) c.channels);
        EXPECT_EQ (sample.buffer.getNumSamples(), (int) c.length + 1);
    }
    else
    {
        // The sample starts out empty, so this shows that nothing was allocated or left behind by
        // the refusal.
        EXPECT_EQ (sample.buffer.getNumChannels(), 0);
    }
}

// A NaN rate compares false with everything, so a plain test for zero or less would miss it. A
// length of 2^32 becomes 0 when cut to 32 bits and would pass as empty. Eight channels of 33554432
// frames make 2^28 samples, 1 GiB as floats. The 100000 channels come with just 10 frames, a small
// total, so the channel count itself has to be refused. A length of 0 is accepted and yields the
// one appended sample.
INSTANTIATE_TEST_SUITE_P (
    Headers,
    SampleLoadingReaderChecks,
    ::testing::Values (ReaderCase { "ordinary", 2, 48000.0, 1000, true },
                       ReaderCase { "empty", 1, 48000.0, 0, true },
                       ReaderCase { "noChannels", 0, 48000.0, 1000, false },
                       ReaderCase { "zeroRate", 1, 0.0, 1000, false },
                       ReaderCase { "negativeRate", 1, -44100.0, 1000, false },
                       ReaderCase { "nanRate", 1, std::numeric_limits<double>::quiet_NaN(), 1000, false },
                       ReaderCase { "infiniteRate", 1, std::numeric_limits<double>::infinity(), 1000, false },
                       ReaderCase { "negativeLength", 1, 48000.0, -5, false },
                       ReaderCase { "lengthBeyondInt", 1, 48000.0, (juce::int64) 1 << 32, false },
                       ReaderCase { "decodedSizeBeyondBound", 8, 48000.0, ((juce::int64) 1 << 28) / 8, false },
                       ReaderCase { "absurdChannelCount", 100000, 48000.0, 10, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (SampleLoading, EmbeddedFlacInstallsWithTheOctaveOffsetUnderItsOwnName)
{
    auto processor = freshProcessor();
    // Encodes the whole buffer of the built-in tone, including its last sample, so 72001 frames go
    // into the FLAC data.
    const auto builtIn = encodeFlac (partsOf (*processor).sampleStore.getLoadedSample()->buffer, 48000.0);
    partsOf (*processor).sampleStore.loadSampleFromFile (juce::File()); // no file: nothing happens
    const int generation = partsOf (*processor).sampleStore.sampleGeneration.load();

    // Still the built-in tone, so the 12 found below must come from the load from memory.
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->semitoneOffset, 0);
    ASSERT_TRUE (partsOf (*processor).sampleStore.loadSampleFromMemory (builtIn, "From state"));

    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->semitoneOffset, 12);
    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), "From state");
    // Unlike a load from a file, this one keeps the earlier path and does not mark the preset as
    // modified.
    EXPECT_EQ (partsOf (*processor).sampleStore.getSamplePath(), "/earlier/sample.wav");
    EXPECT_FALSE (partsOf (*processor).handOff.presetModified.load());
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), generation + 1);
    // The 72001 encoded samples gain one more, as every decoded sample does.
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumSamples(), 72001 + 1);
    EXPECT_NEAR (cents (partsOf (*processor).handOff.detectedPitchHz.load(), 261.6255653), 0.0, 10.0);
}

// Loads a stereo FLAC with a silent right channel from memory. The same audio loaded as a file
// would have the left channel copied over the right; here the silence has to survive.
TEST (SampleLoading, EmbeddedStereoKeepsItsChannelsWithoutRepair)
{
    auto processor = freshProcessor();
    const auto audio =
        makeAudio (2, 24000, [] (int channel, int i) { return channel == 0 ? tone (440.0, 48000.0) (0, i) : 0.0f; });

    ASSERT_TRUE (partsOf (*processor).sampleStore.loadSampleFromMemory (encodeFlac (audio, 48000.0), "half"));

    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumChannels(), 2);
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getMagnitude (1, 0, 24000), 0.0f);
}

TEST (SampleLoading, BytesThatAreNotFlacChangeNothing)
{
    auto processor = freshProcessor();
    const Snapshot before (*processor);

    // These bytes are a valid WAV, so the refusal shows that a load from memory takes FLAC alone
    // and does not try other formats.
    EXPECT_FALSE (partsOf (*processor).sampleStore.loadSampleFromMemory (wavBytes (1, 5000), "wav"));
    EXPECT_FALSE (partsOf (*processor).sampleStore.loadSampleFromMemory (juce::MemoryBlock(), "nothing"));
    // One snapshot covers both refused loads, since neither may change anything.
    before.expectUnchanged (*processor);
}

// Installs by file, from memory and by the built-in tone in turn, with a missing file in between
// that must not count. The generation therefore ends at start + 3 after four calls.
TEST (SampleLoading, EveryInstallRaisesTheGenerationByOne)
{
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("a.flac");
    juce::FlacAudioFormat flac;
    ASSERT_TRUE (writeFile (file, flac, makeAudio (1, 20000, tone (500.0, 48000.0)), 48000.0, 16));

    auto processor = freshProcessor();
    const int start = partsOf (*processor).sampleStore.sampleGeneration.load();

    partsOf (*processor).sampleStore.loadSampleFromFile (file);
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), start + 1);
    partsOf (*processor).sampleStore.loadSampleFromFile (temp.folder.getChildFile ("missing.wav"));
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), start + 1);
    // Reuses the FLAC file's bytes, as the load from memory needs that format.
    juce::MemoryBlock flacBytes;
    ASSERT_TRUE (file.loadFileAsData (flacBytes));
    partsOf (*processor).sampleStore.loadSampleFromMemory (flacBytes, "again");
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), start + 2);
    partsOf (*processor).sampleStore.installBuiltInTone();
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), start + 3);
}

//==============================================================================
TEST (SampleLoading, BuiltInToneIsADecayingMiddleC)
{
    auto processor = testhelpers::makePreparedProcessor();
    // Path and flag are set before the install to values that a reset would destroy, because
    // installing the built-in tone must leave both alone.
    partsOf (*processor).sampleStore.setSamplePath ("/kept.wav");
    partsOf (*processor).handOff.presetModified.store (true);
    const int generation = partsOf (*processor).sampleStore.sampleGeneration.load();

    partsOf (*processor).sampleStore.installBuiltInTone();

    const auto loaded = partsOf (*processor).sampleStore.getLoadedSample();
    const auto& sample = loaded->buffer;
    ASSERT_EQ (sample.getNumChannels(), 1);
    // 1.5 seconds at 48 kHz plus one sample.
    ASSERT_EQ (sample.getNumSamples(), 72001);
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->sourceSampleRate, 48000.0);
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->semitoneOffset, 0);
    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), "default");
    EXPECT_EQ (partsOf (*processor).sampleStore.getSamplePath(), "/kept.wav");
    EXPECT_TRUE (partsOf (*processor).handOff.presetModified.load());
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), generation + 1);
    EXPECT_NEAR (cents (partsOf (*processor).handOff.detectedPitchHz.load(), 261.6255653), 0.0, 10.0);
    EXPECT_GT (partsOf (*processor).sampleStore.getLoadedSample()->loopLength, 0);

    // Normalised, so the formula holds up to one gain.
    auto formula = [] (int i)
    {
        const double t = i / 48000.0;
        return (0.35 * std::sin (3287.683815751027 * t) + std::sin (1643.8419078755135 * t)
                + 0.12 * std::sin (4931.525723626541 * t))
               * 0.3 * std::exp (-3.0 * t);
    };
    // Takes the gain from a sample where the formula gives about -0.054. Sample 0 would not do, as
    // the formula is zero there and the division would be undefined.
    const double gain = sample.getSample (0, 100) / formula (100);
    // Checks points from the start to the very last sample. Index 72000 still follows the formula,
    // so this tone rings to the end of its buffer where decoded files have an appended zero.
    for (int i : { 1, 517, 12000, 48000, 72000 })
        EXPECT_NEAR (sample.getSample (0, i), gain * formula (i), 1e-5) << "sample " << i;
}

// Replaces the sample three times on one thread while this thread renders blocks with a note held,
// so installs and playback overlap.
TEST (SampleLoading, LoadsFromAnotherThreadWhileTheAudioThreadPlays)
{
    testhelpers::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("threaded.wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE (writeFile (file, wav, makeAudio (2, 60000, tone (261.63, 48000.0)), 48000.0, 16));

    auto processor = freshProcessor();
    // Atomic because the loader thread sets it while this thread polls it.
    std::atomic<bool> done { false };
    std::thread loader (
        [&]
        {
            for (int i = 0; i < 3; ++i)
                partsOf (*processor).sampleStore.loadSampleFromFile (file);
            done = true;
        });

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    while (! done)
    {
        processor->processBlock (block, midi);
        // Removes the note-on after the first block; left in, it would start the note again in
        // every block.
        midi.clear();
    }
    // Must come before the checks and before the processor is destroyed, since the thread refers
    // to local variables here.
    loader.join();

    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), "threaded");
    // The 60000 frames plus the appended one, so the last load was installed whole.
    EXPECT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumSamples(), 60001);
}
