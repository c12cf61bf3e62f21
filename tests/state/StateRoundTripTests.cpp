/*
 * Saves a processor's state, restores it into a second processor, saves again and compares the two
 * blobs byte by byte. The states come from golden files, preset files, a processor with its
 * parameters moved off their defaults, and the built factory library. Two further tests take the
 * saved XML apart: one fixes the order of its attributes, the other compares the blob with what
 * JUCE's writer produces from the same XML. Environment variables choose the content folders, so
 * the guard objects that set them are created before the processors.
 */
#include "state/ContentFolders.h"
#include "state/GoldenFixtures.h"
#include "state/StateDecoding.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Hosts compare saved states to tell whether a project changed: a sound restored into a fresh
// instance must save to exactly the bytes it was saved as.

namespace
{
juce::MemoryBlock saveState (KettlewaxAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

/** The blob restored into a fresh instance and saved again, as a host reopening a project. */
juce::MemoryBlock resavedInFreshInstance (const juce::MemoryBlock& blob)
{
    auto fresh = testhelpers::makePreparedProcessor();
    fresh->setStateInformation (blob.getData(), (int) blob.getSize());
    return saveState (*fresh);
}

/** Where two blobs first differ, with the text around it, for a failure message. */
std::string firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto* x = static_cast<const char*> (a.getData());
    const auto* y = static_cast<const char*> (b.getData());
    size_t at = 0;
    // If one blob is a prefix of the other, this stops at the shorter one's size.
    while (at < a.getSize() && at < b.getSize() && x[at] == y[at])
        ++at;

    // Shows up to 40 bytes either side of the difference, clamped to the blob: at 100 gives bytes
    // 60 to 139, at 10 gives 0 to 49. Since at never exceeds either size, the length cannot go
    // negative.
    auto around = [at] (const char* data, size_t size)
    {
        const size_t from = at > 40 ? at - 40 : 0;
        return std::string (data + from, std::min (size, at + 40) - from);
    };
    return "sizes " + std::to_string (a.getSize()) + " and " + std::to_string (b.getSize())
           + ", first difference at byte " + std::to_string (at) + ":\n  " + around (x, a.getSize()) + "\n  "
           + around (y, b.getSize());
}

void expectSameBytes (const juce::MemoryBlock& saved, const juce::MemoryBlock& again)
{
    // The streamed message is evaluated only when the check fails, so equal blobs skip the search.
    EXPECT_TRUE (saved == again) << firstDifference (saved, again);
}

/** Points the factory root at the library the build made, for the object's lifetime. */
struct BuiltFactoryLibrary
{
    BuiltFactoryLibrary()
    {
        // Copied into a string before setenv runs, because the pointer from getenv may not survive
        // a change to the variable.
        if (const char* current = std::getenv ("KETTLEWAX_FACTORY_ROOT"))
            saved = current;
        ::setenv ("KETTLEWAX_FACTORY_ROOT", KETTLEWAX_FACTORY_LIBRARY, 1);
    }

    ~BuiltFactoryLibrary() { ::setenv ("KETTLEWAX_FACTORY_ROOT", saved.c_str(), 1); }

    std::string saved;
};
} // namespace

TEST (StateRoundTrip, GoldenStatesAndPresetsSaveToTheSameBytes)
{
    statetest::RedirectedFolders folders;

    for (auto& file : { golden::embeddedState(), golden::plainState() })
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock stored;
        ASSERT_TRUE (file.loadFileAsData (stored));

        auto processor = testhelpers::makePreparedProcessor();
        processor->setStateInformation (stored.getData(), (int) stored.getSize());
        const auto saved = saveState (*processor);
        expectSameBytes (saved, resavedInFreshInstance (saved));

        // Only the embedded golden file must be reproduced exactly. For the plain one it is enough
        // that the state it saves to stays the same through another restore.
        if (file == golden::embeddedState())
            expectSameBytes (stored, saved);
    }

    // A preset file is not a state blob, so its save is compared with its own resave and not with
    // the file.
    for (auto& file : { golden::embeddedPreset(), golden::longPreset() })
    {
        SCOPED_TRACE (file.getFileName());
        auto processor = testhelpers::makePreparedProcessor();
        ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetFile (file, false));
        const auto saved = saveState (*processor);
        expectSameBytes (saved, resavedInFreshInstance (saved));
    }
}

TEST (StateRoundTrip, EveryParameterChangedSavesToTheSameBytes)
{
    statetest::RedirectedFolders folders;
    auto processor = testhelpers::makePreparedProcessor();

    // Odd positions, so that no value is a round number, and every switch away from its default.
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto* parameter = partsOf (*processor).parameters.getParameter (table[i].id);
        // Positions are normalised to 0..1. A switch goes to the opposite of its default; the
        // others step by 0.61803 and wrap, giving 0.137, 0.755, 0.373 for i = 0, 1, 2, which
        // spreads neighbouring parameters apart.
        const float position = table[i].isBool ? (table[i].defaultValue > 0.5f ? 0.0f : 1.0f)
                                               : std::fmod (0.137f + 0.61803f * (float) i, 1.0f);
        parameter->setValueNotifyingHost (position);
    }

    // Quotes, ampersands and angle brackets have to be escaped in XML attributes, so these strings
    // reveal a save or restore that treats them inconsistently.
    statetest::installRawSample (*processor,
                                 statetest::makeSignal (2, 7000, 44100.0),
                                 44100.0,
                                 "Odd \"name\" & <more>");
    partsOf (*processor).sampleStore.setSamplePath ("/somewhere/Odd \"name\" & <more>.wav");
    partsOf (*processor).hostState.setPresetName ("Tom & Jerry's <pad>");
    partsOf (*processor).hostState.setPresetFile ("/somewhere/presets/Tom & Jerry's <pad>.ktwx");
    partsOf (*processor).hostState.setSkin ("Ember");
    processor->forEditor().setGuiScale (3.0f);

    const auto saved = saveState (*processor);
    const auto again = resavedInFreshInstance (saved);
    expectSameBytes (saved, again);
    // A second generation tells a state that changes once and then settles from one that drifts
    // with each reopening.
    expectSameBytes (again, resavedInFreshInstance (again));

    auto xml = statetest::stateXml (saved);
    ASSERT_NE (xml, nullptr);
    // Guards against an empty success: had the parameters stayed at their defaults, the
    // comparisons above would prove little. The lookup by index relies on the state's children
    // following the order of the parameter table.
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (! table[i].isBool)
        {
            EXPECT_NE (xml->getChildElement ((int) i)->getDoubleAttribute ("value"), (double) table[i].defaultValue)
                << table[i].id;
        }
    }
}

TEST (StateRoundTrip, AttributesAreWrittenInOneOrder)
{
    statetest::RedirectedFolders folders;
    auto processor = testhelpers::makePreparedProcessor();
    partsOf (*processor).hostState.setPresetFile ("/x/y.ktwx");

    // A state from elsewhere with the attributes shuffled and one this build does not know.
    auto xml = statetest::stateXml (saveState (*processor));
    ASSERT_NE (xml, nullptr);
    juce::XmlElement shuffled ("PARAMS");
    // sampleSemitones is not in this list, yet the order expected below ends with it, so the save
    // must write it even when the restored state lacked it.
    for (auto* name : { "skin",
                        "fromTheFuture",
                        "sampleDataName",
                        "presetFile",
                        "guiScale",
                        "sampleDataEnc",
                        "samplePath",
                        "presetName" })
        shuffled.setAttribute (name,
                               juce::String (name) == "fromTheFuture" ? juce::String ("kept")
                                                                      : xml->getStringAttribute (name));
    // addChildElement takes ownership, and the originals still belong to xml, so each child is
    // copied.
    for (auto* child : xml->getChildIterator())
        shuffled.addChildElement (new juce::XmlElement (*child));

    auto fresh = testhelpers::makePreparedProcessor();
    const auto blob = statetest::blobFromXml (shuffled);
    fresh->setStateInformation (blob.getData(), (int) blob.getSize());
    auto resaved = statetest::stateXml (saveState (*fresh));
    ASSERT_NE (resaved, nullptr);

    juce::StringArray order;
    for (int i = 0; i < resaved->getNumAttributes(); ++i)
        order.add (resaved->getAttributeName (i));
    // The unknown attribute must survive and come first, with the known ones after it in a fixed
    // order whatever order they arrived in.
    EXPECT_EQ (
        order.joinIntoString (" "),
        "fromTheFuture presetName samplePath guiScale presetFile skin sampleDataEnc sampleDataName sampleSemitones");
    EXPECT_EQ (resaved->getStringAttribute ("sampleDataEnc"), xml->getStringAttribute ("sampleDataEnc"));
}

TEST (StateRoundTrip, SavedBytesAreWhatJucesOwnWriterMakes)
{
    // The save copies the sample's text into place instead of running it through the XML
    // writer; the result must be the writer's, byte for byte.
    statetest::RedirectedFolders folders;
    auto processor = testhelpers::makePreparedProcessor();
    partsOf (*processor).hostState.setPresetName ("Quotes \" and & ampersands < >");

    // The pass with a sample uses the one the prepared processor starts with, so it has to run
    // before the other pass replaces it.
    for (bool withSample : { true, false })
    {
        if (! withSample)
        {
            // A loaded buffer ends in one extra zero sample, so a length of 1 leaves nothing
            // playable, and the save is expected to omit sampleDataEnc.
            auto empty = std::make_shared<LoadedSample>();
            empty->buffer.setSize (1, 1);
            empty->buffer.clear();
            partsOf (*processor).sampleStore.installSample (std::move (empty), false);
        }

        const auto blob = saveState (*processor);
        auto xml = statetest::stateXml (blob);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->hasAttribute ("sampleDataEnc"), withSample);
        expectSameBytes (blob, statetest::blobFromXml (*xml));
    }
}

TEST (StateRoundTrip, FactoryPresetsSaveToTheSameBytes)
{
    // Must come before listAllPresets, which is meant to see the redirected factory root.
    const BuiltFactoryLibrary library;
    const auto presets = listAllPresets();
    if (presets.isEmpty())
        GTEST_SKIP() << "no factory library built at " << KETTLEWAX_FACTORY_LIBRARY;

    // One processor serves the whole list, so anything an earlier preset leaves behind is also
    // part of what must survive the round trip.
    auto processor = testhelpers::makePreparedProcessor();
    for (int i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (presets[i].toStdString());
        ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetAt (i, +1));
        // Confirms that preset i itself became current; otherwise the comparison would cover a
        // different preset from the one named in the trace.
        ASSERT_EQ (partsOf (*processor).presetLibrary.currentPresetIndex.load(), i);
        const auto saved = saveState (*processor);
        expectSameBytes (saved, resavedInFreshInstance (saved));
    }
}
