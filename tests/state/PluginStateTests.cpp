/*
 * Checks what a saved state contains and what a restore brings back. Most tests save a prepared
 * processor, edit the resulting XML, and restore it into the same or a fresh instance, comparing
 * parameters, names, zoom and the installed sample. Sample restoring is tested as a search:
 * embedded data first, then the stored path, then the path relative to a folder. The golden tests
 * compare against state files kept on disk, which a disabled test writes, so the generator and the
 * restoring test must agree on names and settings.
 */
#include "state/GoldenFixtures.h"
#include "state/SampleKey.h"
#include "state/StateDecoding.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using statetest::blobFromXml;
using statetest::installRawSample;
using statetest::makeSignal;
using statetest::stateXml;

// Goes through the same call a host uses, so the result includes the binary header and not just
// the XML.
juce::MemoryBlock saveState (KettlewaxAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

// The inverse of saveState. It reports no success or failure, so tests judge a restore by its
// effects.
void restoreState (KettlewaxAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

// The folders object comes first so that it exists before the processor is made and is destroyed
// after it.
struct PluginStateTest : ::testing::Test
{
    statetest::RedirectedFolders folders;
    std::unique_ptr<KettlewaxAudioProcessor> processor = testhelpers::makePreparedProcessor();
};
} // namespace

//==============================================================================
TEST (SampleKey, IsTheBuildSettingLaidOverTwentyFourBytes)
{
    const char text[] = KETTLEWAX_SAMPLE_KEY;
    // sizeof counts the literal's closing zero, which is not part of the key text.
    const std::size_t length = sizeof (text) - 1;
    // An empty setting would make the remainder below divide by zero, so the test has to stop
    // here.
    ASSERT_GT (length, 0u);

    // A text shorter than the key is repeated: with three characters, byte 3 takes character 0
    // again. A longer one fills the key with its first characters.
    std::array<std::uint8_t, samplekey::keyLength> expected {};
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = (std::uint8_t) text[i % length];
    // Characters beyond the key length are folded back by XOR, so they still count. With a 24-byte
    // key, character 25 changes byte 1. The loop does nothing for texts that fit.
    for (std::size_t i = expected.size(); i < length; ++i)
        expected[i % expected.size()] ^= (std::uint8_t) text[i];

    EXPECT_EQ (samplekey::sampleKey(), expected);
}

//==============================================================================
TEST_F (PluginStateTest, BlobIsXmlInBinaryWithEveryAttribute)
{
    partsOf (*processor).hostState.setPresetName ("Warm Pad");
    partsOf (*processor).hostState.setSkin ("Night");
    processor->forEditor().setGuiScale (2.0f);

    const auto blob = saveState (*processor);
    // The magic number, the length and the closing zero take nine bytes, so anything larger
    // carries some text. The reads below rely on this.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    // The stored length counts the text alone, without the eight header bytes or the final zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (blob.getData(), 4)),
               (juce::uint32) blob.getSize() - 9u);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    auto xml = stateXml (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    // Every parameter is written, changed or not, and in the order of the table; the loop then
    // relies on equal counts to index both.
    ASSERT_EQ (xml->getNumChildElements(), (int) parameterTable().size());
    for (int i = 0; i < xml->getNumChildElements(); ++i)
    {
        EXPECT_TRUE (xml->getChildElement (i)->hasTagName ("PARAM"));
        EXPECT_EQ (xml->getChildElement (i)->getStringAttribute ("id"), parameterTable()[(size_t) i].id)
            << "declaration order";
    }
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Warm Pad");
    EXPECT_EQ (xml->getStringAttribute ("skin"), "Night");
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("guiScale"), 2.0);
    // Neither was set in this test, so this also requires the attributes to be written when there
    // is nothing to put in them.
    for (auto* key : { "samplePath", "presetFile" })
        EXPECT_TRUE (xml->hasAttribute (key)) << key;
    EXPECT_TRUE (xml->hasAttribute ("sampleDataEnc")) << "the built-in tone is embedded too";
    EXPECT_EQ (xml->getStringAttribute ("sampleDataName"), "default");
    EXPECT_FALSE (xml->hasAttribute ("sampleRel"));
}

// Restores into a second processor so that nothing can survive from the first except through the
// blob.
TEST_F (PluginStateTest, RoundTripIntoAFreshInstanceRestoresTheWholeSound)
{
    // Mixes switches with negative and large values, to cover more than one kind of parameter
    // range.
    const std::vector<std::pair<const char*, float>> settings {
        { ParamIDs::attack, 123.0f }, { ParamIDs::tune, -3.5f },      { ParamIDs::mono, 1.0f },
        { ParamIDs::dlSync, 1.0f },   { ParamIDs::fdPower, 0.0f },    { ParamIDs::cutoff, 40.0f },
        { ParamIDs::stTone, -25.0f }, { ParamIDs::wbShape, 1500.0f },
    };
    for (auto& [id, value] : settings)
        testhelpers::setParameter (*processor, id, value);

    // Half a second of stereo, well below the thirty-second limit, so the sample travels inside
    // the state.
    const auto signal = makeSignal (2, 22050, 44100.0);
    installRawSample (*processor, signal, 44100.0, "Pluck");
    // The path serves as text only: the sound has to come from the embedded data, while the path
    // is still handed back as it was stored.
    partsOf (*processor).sampleStore.setSamplePath ("/nowhere/Pluck.wav");
    partsOf (*processor).hostState.setPresetName ("My Sound");
    partsOf (*processor).hostState.setPresetFile ("/nowhere/My Sound.ktwx");
    partsOf (*processor).hostState.setSkin ("Night");
    processor->forEditor().setGuiScale (3.0f);

    const auto blob = saveState (*processor);

    auto fresh = testhelpers::makePreparedProcessor();
    const int skinVersionBefore = partsOf (*fresh).hostState.skinVersion.load();
    // Raised beforehand so that the check below shows the restore clearing it, not merely finding
    // it clear.
    partsOf (*fresh).handOff.presetModified.store (true);
    restoreState (*fresh, blob);

    // Compares the two processors exactly; the looser loop after it confirms that the first one
    // had really taken the requested values.
    for (auto& spec : parameterTable())
        EXPECT_FLOAT_EQ (partsOf (*fresh).parameterValues.get (spec.id),
                         partsOf (*processor).parameterValues.get (spec.id))
            << spec.id;
    for (auto& [id, value] : settings)
        EXPECT_NEAR (partsOf (*fresh).parameterValues.get (id), value, 1.0e-3f) << id;

    EXPECT_EQ (partsOf (*fresh).hostState.getPresetName(), "My Sound");
    EXPECT_EQ (partsOf (*fresh).hostState.getPresetFile(), "/nowhere/My Sound.ktwx");
    EXPECT_EQ (partsOf (*fresh).hostState.getSkin(), "Night");
    EXPECT_GT (partsOf (*fresh).hostState.skinVersion.load(), skinVersionBefore);
    EXPECT_FLOAT_EQ (fresh->forEditor().getGuiScale(), 3.0f);
    EXPECT_FALSE (partsOf (*fresh).handOff.presetModified.load());

    EXPECT_EQ (partsOf (*fresh).sampleStore.getSampleName(), "Pluck");
    EXPECT_EQ (partsOf (*fresh).sampleStore.getSamplePath(), "/nowhere/Pluck.wav");
    EXPECT_DOUBLE_EQ (partsOf (*fresh).sampleStore.getLoadedSample()->sourceSampleRate, 44100.0);
    // A loaded buffer holds one more frame than the signal, a trailing zero: 22050 frames become
    // 22051. The comparison that follows leaves that frame out.
    ASSERT_EQ (partsOf (*fresh).sampleStore.getLoadedSample()->buffer.getNumSamples(), signal.getNumSamples() + 1);
    EXPECT_LT (
        statetest::shapeError (signal, partsOf (*fresh).sampleStore.getLoadedSample()->buffer, signal.getNumSamples()),
        1.0e-4);

    EXPECT_FALSE (partsOf (*fresh).parameters.state.hasProperty ("sampleDataEnc"))
        << "sample data stays out of the live tree";
    EXPECT_FALSE (partsOf (*fresh).parameters.state.hasProperty ("presetFile"));
}

// Decodes the attribute directly, without a restore, so it pins down the stored format itself.
TEST_F (PluginStateTest, EmbeddedSampleIsTwentyFourBitFlacOfThePlayableSamples)
{
    const auto signal = makeSignal (2, 4000, 32000.0);
    installRawSample (*processor, signal, 32000.0, "Bell");

    auto xml = stateXml (saveState (*processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("sampleDataName"), "Bell");

    const auto decoded = statetest::decodeEmbedded (xml->getStringAttribute ("sampleDataEnc"), true);
    ASSERT_TRUE (decoded.ok);
    EXPECT_EQ (decoded.bitsPerSample, 24);
    EXPECT_DOUBLE_EQ (decoded.rate, 32000.0);
    ASSERT_EQ (decoded.buffer.getNumChannels(), 2);
    ASSERT_EQ (decoded.buffer.getNumSamples(), signal.getNumSamples()) << "the trailing zero is not stored";

    // One step of 24-bit audio is about 0.00000012, so the tolerance allows some eight steps, far
    // less than 16-bit storage would need.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_NEAR (decoded.buffer.getSample (channel, i), signal.getSample (channel, i), 1.0e-6f);
}

TEST_F (PluginStateTest, SamplesUpToThirtySecondsAreEmbedded)
{
    struct Case
    {
        double rate;
        int playable;
        bool embedded;
    };
    // The limit is counted in frames at the sample's own rate and includes the boundary: at 8000
    // Hz, 240000 frames are embedded and 240001 are not. At the other end, a single frame is
    // enough.
    const Case cases[] { { 8000.0, 30 * 8000, true },
                         { 8000.0, 30 * 8000 + 1, false },
                         { 11025.0, 30 * 11025, true },
                         { 11025.0, 30 * 11025 + 1, false },
                         { 8000.0, 1, true } };

    for (auto& c : cases)
    {
        installRawSample (*processor, makeSignal (1, c.playable, c.rate), c.rate, "Long");
        auto xml = stateXml (saveState (*processor));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->hasAttribute ("sampleDataEnc"), c.embedded) << c.playable << " at " << c.rate;
        // Name and data appear or stay away together, so a reader never finds a name without its
        // sample.
        EXPECT_EQ (xml->hasAttribute ("sampleDataName"), c.embedded) << c.playable << " at " << c.rate;

        if (c.embedded)
        {
            EXPECT_EQ (
                statetest::decodeEmbedded (xml->getStringAttribute ("sampleDataEnc"), true).buffer.getNumSamples(),
                c.playable);
        }
    }
}

TEST_F (PluginStateTest, AnEmptySampleIsNotEmbedded)
{
    auto empty = std::make_shared<LoadedSample>();
    // One frame is just the trailing zero, which leaves nothing to play and so nothing to embed.
    empty->buffer.setSize (1, 1);
    empty->buffer.clear();
    partsOf (*processor).sampleStore.installSample (std::move (empty), false);

    auto xml = stateXml (saveState (*processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("sampleDataEnc"));
}

// Saving again must produce the same bytes without touching the sample lock, which is possible
// only if the encoded sample is kept from the first save. A new install must then discard it.
TEST_F (PluginStateTest, SecondSaveIsIdenticalAndLeavesTheSampleLockAlone)
{
    installRawSample (*processor, makeSignal (2, 48000, 48000.0), 48000.0, "Pad");
    const auto first = saveState (*processor);

    // Another thread holds the sample lock (as the audio thread would) while we save again.
    juce::WaitableEvent locked, release;
    std::atomic<bool> stillHeld { true };
    std::thread holder (
        [&]
        {
            // The lock is released when the lambda ends, after stillHeld has been cleared. A save
            // that waited for the lock can therefore only return once the flag is false.
            const juce::ScopedLock sl (partsOf (*processor).sampleStore.sampleLock);
            locked.signal();
            // The time limit keeps a failure from hanging the test: if the save does wait for the
            // lock, the holder gives up after ten seconds and the flag records it.
            release.wait (10000);
            stillHeld = false;
        });
    // Without this wait the save could run before the other thread has the lock, and the test
    // would prove nothing.
    locked.wait();

    const auto second = saveState (*processor);
    // Has to be read before the signal on the next line, since the holder clears the flag as soon
    // as it is let go.
    const bool saveWaitedForTheLock = ! stillHeld.load();
    release.signal();
    holder.join();

    EXPECT_FALSE (saveWaitedForTheLock);
    EXPECT_EQ (first, second);

    // Length, rate and name are the same as before, so only a check that notices the install
    // itself, not one comparing these details, gives new data.
    installRawSample (*processor, makeSignal (2, 48000, 48000.0, 330.0), 48000.0, "Pad");
    auto third = stateXml (saveState (*processor));
    auto firstXml = stateXml (first);
    EXPECT_NE (third->getStringAttribute ("sampleDataEnc"), firstXml->getStringAttribute ("sampleDataEnc"))
        << "a new install invalidates the caches";
}

TEST_F (PluginStateTest, MovedSampleFileKeepsTheCurrentSampleAndPath)
{
    installRawSample (*processor, makeSignal (1, 1000, 48000.0), 48000.0, "Other");
    auto xml = stateXml (saveState (*processor));
    // With the embedded copy gone, only the two paths are left, and neither leads to an existing
    // file.
    xml->removeAttribute ("sampleDataEnc");
    xml->removeAttribute ("sampleDataName");
    xml->setAttribute ("samplePath", folders.scratch().getChildFile ("moved away.wav").getFullPathName());
    xml->setAttribute ("sampleRel", "Samples/moved away.wav");

    auto fresh = testhelpers::makePreparedProcessor();
    partsOf (*fresh).sampleStore.setSamplePath ("/current/Current.wav");
    const int generation = partsOf (*fresh).sampleStore.sampleGeneration.load();
    const auto name = partsOf (*fresh).sampleStore.getSampleName();

    restoreState (*fresh, blobFromXml (*xml));

    EXPECT_EQ (partsOf (*fresh).sampleStore.sampleGeneration.load(), generation);
    EXPECT_EQ (partsOf (*fresh).sampleStore.getSampleName(), name);
    // The stored path is not taken over when its file is missing, so the path keeps describing the
    // sample that is actually loaded.
    EXPECT_EQ (partsOf (*fresh).sampleStore.getSamplePath(), "/current/Current.wav");
}

TEST_F (PluginStateTest, GuiScaleSnapsToTheNearestZoomStep)
{
    struct Case
    {
        const char* stored;
        float expected;
    };
    // The steps are 0.5, 1, 2 and 3. Of the values halfway between two steps, 0.75 goes up to 1
    // while 1.5 and 2.5 go down. Values outside the range take the nearest end, text that is no
    // number reads as 0 and ends at 0.5, and a missing attribute gives 1.
    const Case cases[] { { "0.75", 1.0f }, { "1.5", 1.0f }, { "0.7", 0.5f },  { "2.5", 2.0f },
                         { "2.6", 3.0f },  { "10", 3.0f },  { "1", 1.0f },    { "0.5", 0.5f },
                         { "-4", 0.5f },   { "abc", 0.5f }, { nullptr, 1.0f } };

    const auto base = stateXml (saveState (*processor));
    for (auto& c : cases)
    {
        // Each case edits its own copy, so one case's attribute cannot leak into the next.
        juce::XmlElement xml (*base);
        if (c.stored != nullptr)
            xml.setAttribute ("guiScale", c.stored);
        else
            xml.removeAttribute ("guiScale");

        // Starts every case from 2, so a restore that left the zoom alone would show wherever
        // another step is expected.
        processor->forEditor().setGuiScale (2.0f);
        restoreState (*processor, blobFromXml (xml));
        EXPECT_FLOAT_EQ (processor->forEditor().getGuiScale(), c.expected)
            << (c.stored != nullptr ? c.stored : "(missing)");
    }
}

TEST_F (PluginStateTest, MissingAttributesRestoreTheirDefaults)
{
    partsOf (*processor).hostState.setPresetName ("Something");
    partsOf (*processor).hostState.setSkin ("Night");
    partsOf (*processor).hostState.setPresetFile ("/x/y.ktwx");

    // An element with neither attributes nor children is still a valid state, and the values set
    // above must not survive it.
    juce::XmlElement xml ("PARAMS");
    restoreState (*processor, blobFromXml (xml));

    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "init");
    EXPECT_EQ (partsOf (*processor).hostState.getSkin(), juce::String());
    EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), juce::String());
    EXPECT_FLOAT_EQ (processor->forEditor().getGuiScale(), 1.0f);
}

// A parameter that is absent keeps its current value, unlike a missing attribute, which falls back
// to its default. Here only decay is stored, so attack has to stay at 77.
TEST_F (PluginStateTest, ParameterMissingFromTheStateKeepsItsValue)
{
    testhelpers::setParameter (*processor, ParamIDs::attack, 77.0f);
    testhelpers::setParameter (*processor, ParamIDs::decay, 50.0f);

    juce::XmlElement xml ("PARAMS");
    auto* decay = xml.createNewChildElement ("PARAM");
    decay->setAttribute ("id", ParamIDs::decay);
    decay->setAttribute ("value", 900.0);
    restoreState (*processor, blobFromXml (xml));

    EXPECT_NEAR (partsOf (*processor).parameterValues.get (ParamIDs::attack), 77.0f, 1.0e-3f);
    EXPECT_NEAR (partsOf (*processor).parameterValues.get (ParamIDs::decay), 900.0f, 1.0e-3f);
}

TEST_F (PluginStateTest, DamagedBlobsChangeNothing)
{
    testhelpers::setParameter (*processor, ParamIDs::attack, 77.0f);
    partsOf (*processor).hostState.setPresetName ("Kept");
    processor->forEditor().setGuiScale (2.0f);
    // Setting a parameter raises this flag and a successful restore clears it, so finding it still
    // raised later shows that no restore went through.
    ASSERT_TRUE (partsOf (*processor).handOff.presetModified.load());
    const auto before = saveState (*processor);

    // Takes the length separately from the text so that the two can disagree.
    auto withHeader = [] (juce::uint32 magic, juce::int32 length, const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt (length);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    // Its name and zoom differ from the planted ones, so an accepted blob could not go unnoticed.
    const juce::String valid { "<?xml version=\"1.0\"?><PARAMS presetName=\"Intruder\" guiScale=\"3\"/>" };
    const int validLength = (int) valid.getNumBytesAsUTF8();
    const auto sound = withHeader (0x21324356u, validLength, valid);
    // The entries fail at different stages: too few bytes for the header or the announced text, a
    // wrong magic number, an unusable length, and finally text that does not parse. In the last
    // two the lengths, 11 and 14, are correct, so only the content can be the cause. "cut short"
    // loses the closing zero and eleven bytes of text.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs {
        { "empty", {} },
        { "header only", juce::MemoryBlock (sound.getData(), 8) },
        { "cut short", juce::MemoryBlock (sound.getData(), sound.getSize() - 12) },
        { "wrong magic", withHeader (0x21324357u, validLength, valid) },
        { "zero length", withHeader (0x21324356u, 0, valid) },
        { "negative length", withHeader (0x21324356u, -5, valid) },
        { "not XML", withHeader (0x21324356u, 11, "hello there") },
        { "broken XML", withHeader (0x21324356u, 14, "<PARAMS <PARAM") },
    };

    for (auto& [label, blob] : blobs)
    {
        processor->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Kept") << label;
        EXPECT_TRUE (partsOf (*processor).handOff.presetModified.load()) << label;
        // Comparing whole saves covers every parameter and attribute at once, beyond the name and
        // flag checked above.
        EXPECT_EQ (saveState (*processor), before) << label;
    }

    // The control case: the same bytes with a sound header are accepted.
    restoreState (*processor, sound);
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Intruder");
    EXPECT_FLOAT_EQ (processor->forEditor().getGuiScale(), 3.0f);
}

TEST_F (PluginStateTest, OldPlainSampleDataIsReadLikeTheEnciphered)
{
    const auto signal = makeSignal (1, 6000, 24000.0);
    installRawSample (*processor, signal, 24000.0, "Old");
    auto xml = stateXml (saveState (*processor));
    const auto decoded = statetest::decodeEmbedded (xml->getStringAttribute ("sampleDataEnc"), true);
    ASSERT_TRUE (decoded.ok);

    // Re-encode the same FLAC bytes without the cipher, as older builds did.
    juce::MemoryBlock flac;
    {
        // The inner block matters: the writer must be destroyed, finishing the FLAC stream and the
        // memory block's size, before the bytes are read below. The writer also owns the stream.
        juce::FlacAudioFormat format;
        auto* stream = new juce::MemoryOutputStream (flac, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 24000.0, 1, 24, {}, 5));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (decoded.buffer, 0, decoded.buffer.getNumSamples());
    }
    // Leaves only the plain attribute, so the restore cannot succeed through the enciphered one.
    // The new name shows that the same name attribute serves both forms.
    xml->removeAttribute ("sampleDataEnc");
    xml->setAttribute ("sampleData", flac.toBase64Encoding());
    xml->setAttribute ("sampleDataName", "Older");

    auto fresh = testhelpers::makePreparedProcessor();
    restoreState (*fresh, blobFromXml (*xml));
    EXPECT_EQ (partsOf (*fresh).sampleStore.getSampleName(), "Older");
    EXPECT_EQ (partsOf (*fresh).sampleStore.getLoadedSample()->buffer.getNumSamples(), signal.getNumSamples() + 1);
    EXPECT_LT (
        statetest::shapeError (signal, partsOf (*fresh).sampleStore.getLoadedSample()->buffer, signal.getNumSamples()),
        1.0e-4);
}

// Spoils both embedded forms in different ways, one being proper base 64 around meaningless bytes
// and the other not base 64 at all, and expects the search to go on to the stored path.
TEST_F (PluginStateTest, UnreadableEmbeddedDataFallsThroughToTheSampleFile)
{
    const auto file = folders.scratch().getChildFile ("Backup Kick.wav");
    ASSERT_TRUE (statetest::writeWav (file, makeSignal (1, 4800, 48000.0), 48000.0));

    auto xml = stateXml (saveState (*processor));
    juce::MemoryBlock noise (100);
    // A fixed pattern rather than random bytes, so each run sees the same data. The cast keeps the
    // low eight bits: index 7 gives 259, stored as 3.
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (i * 37);
    xml->setAttribute ("sampleDataEnc", noise.toBase64Encoding());
    xml->setAttribute ("sampleData", "not base 64 at all");
    xml->setAttribute ("samplePath", file.getFullPathName());

    auto fresh = testhelpers::makePreparedProcessor();
    restoreState (*fresh, blobFromXml (*xml));
    // The name now comes from the file and not from the name attribute, which belongs to the
    // embedded data.
    EXPECT_EQ (partsOf (*fresh).sampleStore.getSampleName(), "Backup Kick");
    EXPECT_EQ (partsOf (*fresh).sampleStore.getSamplePath(), file.getFullPathName());
}

// A file that exists but cannot be decoded stops the search, whereas unreadable embedded data lets
// it continue. The readable file behind sampleRel must therefore stay unused in the first call.
TEST_F (PluginStateTest, AnUndecodableSampleFileEndsTheSearch)
{
    const auto folder = folders.scratch();
    const auto broken = statetest::writeText (folder.getChildFile ("broken.wav"), "RIFF but not really");
    ASSERT_TRUE (
        statetest::writeWav (folder.getChildFile ("Samples/good.wav"), makeSignal (1, 4800, 48000.0), 48000.0));

    juce::ValueTree tree ("PARAMS");
    tree.setProperty ("samplePath", broken.getFullPathName(), nullptr);
    tree.setProperty ("sampleRel", "Samples/good.wav", nullptr);

    const int generation = partsOf (*processor).sampleStore.sampleGeneration.load();
    partsOf (*processor).hostState.restoreSampleFromTree (tree, folder);
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), generation);

    tree.removeProperty ("samplePath", nullptr);
    // With an empty folder there is nothing to resolve the relative path against, so it is
    // skipped.
    partsOf (*processor).hostState.restoreSampleFromTree (tree, {});
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration.load(), generation) << "sampleRel needs a folder";

    // Shows that the file behind sampleRel does load, so the unchanged generations above were not
    // caused by the file itself.
    partsOf (*processor).hostState.restoreSampleFromTree (tree, folder);
    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), "good");
}

//==============================================================================
namespace
{
// Undoes the stored form step by step: base 64, then BlowFish in place. Decryption returns the
// size without padding, to which the block is cut; a negative size, which signals failure, becomes
// an empty block.
juce::MemoryBlock flacBytesOf (const juce::String& enciphered)
{
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (enciphered);
    const auto key = samplekey::sampleKey();
    const int size = juce::BlowFish (key.data(), (int) key.size()).decrypt (bytes.getData(), bytes.getSize());
    bytes.setSize ((size_t) juce::jmax (0, size));
    return bytes;
}
} // namespace

// Makes the files under tests/fixtures; run it only when the formats change on purpose:
//   kettlewax_tests --gtest_also_run_disabled_tests --gtest_filter=GoldenFixtures.DISABLED_Regenerate
TEST (GoldenFixtures, DISABLED_Regenerate)
{
    statetest::RedirectedFolders folders;
    auto processor = testhelpers::makePreparedProcessor();

    // The restoring test computes its expected values from the same golden functions, so a change
    // there requires the files to be made again.
    for (auto& [id, value] : golden::settings())
        testhelpers::setParameter (*processor, id, value);

    installRawSample (*processor, golden::shortSample(), golden::shortRate, "golden-tone");
    // With an empty path the embedded data is the only source the restored sample can come from.
    partsOf (*processor).sampleStore.setSamplePath ({});
    partsOf (*processor).hostState.setPresetName ("Golden Embedded");
    partsOf (*processor).hostState.setSkin ("Night");
    processor->forEditor().setGuiScale (2.0f);

    const auto blob = saveState (*processor);
    golden::embeddedState().getParentDirectory().createDirectory();
    ASSERT_TRUE (golden::embeddedState().replaceWithData (blob.getData(), blob.getSize()));

    // The older form: the same FLAC bytes in plain base 64.
    auto xml = stateXml (blob);
    // Has to run before the next line removes the attribute it reads from.
    xml->setAttribute ("sampleData", flacBytesOf (xml->getStringAttribute ("sampleDataEnc")).toBase64Encoding());
    xml->removeAttribute ("sampleDataEnc");
    // The sample and preset names differ from those of the first file, so the restoring test can
    // tell which of the two it has loaded.
    xml->setAttribute ("sampleDataName", "golden-old");
    xml->setAttribute ("presetName", "Golden Plain");
    const auto plain = blobFromXml (*xml);
    ASSERT_TRUE (golden::plainState().replaceWithData (plain.getData(), plain.getSize()));

    golden::embeddedPreset().getParentDirectory().createDirectory();
    // Uses the processor as set up above; the edits for the plain form were made only to the XML.
    ASSERT_TRUE (partsOf (*processor).presetLibrary.savePresetTo (golden::embeddedPreset()));

    const auto longSource = folders.scratch().getChildFile ("golden-long.wav");
    ASSERT_TRUE (statetest::writeWav (longSource, golden::longSample(), golden::longRate));
    // Removes the result of an earlier run, so that the final check proves this run wrote the file
    // while saving the preset.
    golden::longSampleFile().deleteFile();
    installRawSample (*processor, golden::longSample(), golden::longRate, "golden-long");
    partsOf (*processor).sampleStore.setSamplePath (longSource.getFullPathName());
    ASSERT_TRUE (partsOf (*processor).presetLibrary.savePresetTo (golden::longPreset()));
    ASSERT_TRUE (golden::longSampleFile().existsAsFile());
}

// Restores the stored files and compares them with freshly computed expectations. A failure here
// means that states already saved would no longer sound the same, so the code is the first
// suspect, not the files.
TEST (GoldenFixtures, SavedStatesStillRestoreTheSameSound)
{
    struct Case
    {
        juce::File file;
        const char* presetName;
        const char* sampleName;
        // The attribute that holds the sample, which also tells the decoder whether to decipher
        // it.
        const char* dataKey;
    };
    const Case cases[] { { golden::embeddedState(), "Golden Embedded", "golden-tone", "sampleDataEnc" },
                         { golden::plainState(), "Golden Plain", "golden-old", "sampleData" } };

    statetest::RedirectedFolders folders;
    const auto expectedSample = golden::shortSample();

    for (auto& c : cases)
    {
        // Adds the file name to any failure inside the loop, as both files run through the same
        // checks.
        SCOPED_TRACE (c.file.getFileName());
        juce::MemoryBlock blob;
        ASSERT_TRUE (c.file.loadFileAsData (blob));

        // The stored bytes decode on their own: format and key are unchanged.
        auto xml = stateXml (blob);
        ASSERT_NE (xml, nullptr);
        // Decoding apart from the processor separates the two causes of failure: a changed format
        // or key stops the test here, a changed restore further down.
        const auto decoded = statetest::decodeEmbedded (xml->getStringAttribute (c.dataKey),
                                                        juce::String (c.dataKey) == "sampleDataEnc");
        ASSERT_TRUE (decoded.ok);
        ASSERT_EQ (decoded.buffer.getNumSamples(), golden::shortLength);
        EXPECT_LT (statetest::shapeError (expectedSample, decoded.buffer, golden::shortLength), 1.0e-5);

        auto processor = testhelpers::makePreparedProcessor();
        restoreState (*processor, blob);

        for (auto& spec : parameterTable())
            EXPECT_NEAR (partsOf (*processor).parameterValues.get (spec.id), golden::expectedValue (spec), 1.0e-3f)
                << spec.id;

        EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), c.presetName);
        EXPECT_EQ (partsOf (*processor).hostState.getSkin(), "Night");
        EXPECT_FLOAT_EQ (processor->forEditor().getGuiScale(), 2.0f);
        // The states were saved before any preset file was written or chosen, so the stored path
        // is empty.
        EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), juce::String());
        EXPECT_FALSE (partsOf (*processor).handOff.presetModified.load());

        EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), c.sampleName);
        EXPECT_DOUBLE_EQ (partsOf (*processor).sampleStore.getLoadedSample()->sourceSampleRate, golden::shortRate);
        // The attribute holds the playable frames only; loading adds the trailing zero, hence one
        // more than in the check on the decoded data.
        ASSERT_EQ (partsOf (*processor).sampleStore.getLoadedSample()->buffer.getNumSamples(), golden::shortLength + 1);
        EXPECT_LT (statetest::shapeError (expectedSample,
                                          partsOf (*processor).sampleStore.getLoadedSample()->buffer,
                                          golden::shortLength),
                   1.0e-4);
    }
}
