/*
 * Feeds damaged, extreme and oddly shaped documents to the processor, both as host state and as
 * preset files. The helpers wrap text or raw bytes in the binary header a saved state carries;
 * each test then plants recognisable values, restores, and compares preset name, parameters, skin
 * and sample generation with what it planted. A rendering check follows in the tests where a bad
 * value could reach the sound. The parameterised suite sends one list of documents down both
 * paths, with a flag per document telling whether it must be applied or refused.
 */
#include "fuzz/FuzzInputs.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// Damaged and hostile host states and preset files, as a broken session file or a preset from
// a forum would bring them: each restores with every value checked, or is refused and changes
// nothing; the instrument plays on with finite output either way.

namespace
{
// The layout is a little-endian magic number, the UTF-8 byte count, the text and one closing zero.
// The count leaves the zero out, so a text of N bytes makes a block of N + 9 bytes.
juce::MemoryBlock blob (const juce::String& xml)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Takes raw bytes with an explicit size, so that zeros and byte sequences that are not valid UTF-8
// arrive unaltered instead of passing through a juce::String first.
juce::MemoryBlock blobOfBytes (const char* bytes, size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (bytes, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

void restore (KettlewaxAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

// The value goes into the attribute as it stands, without escaping, so it must not contain quotes
// or markup. The preset name "Applied" is the mark by which a test sees that the document was
// accepted.
juce::String stateWithParameter (const char* id, const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS presetName=\"Applied\"><PARAM id=\"" + juce::String (id)
           + "\" value=\"" + value + "\"/></PARAMS>";
}

// Saves the processor and reads the result back, so it judges what a host would store rather than
// the live values. A state that cannot be parsed counts as a failure; a child without a value
// attribute reads as 0 and passes.
bool savedValuesAreFinite (KettlewaxAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr)
        return false;

    for (auto* child : xml->getChildIterator())
        if (! std::isfinite (child->getDoubleAttribute ("value")))
            return false;
    return true;
}

// Pairs a text as it may stand in a value attribute with the outcome expected for it, stated
// relative to the parameter so that one list serves the whole parameter table.
struct StoredValue
{
    const char* text;
    enum
    {
        takesDefault,
        takesMaximum,
        takesMinimum
    } result;
};

// What decides is whether the number is finite once read. An exponent such as 1e39474121099
// overflows to infinity and so takes the default, whatever its sign, while 1e30 and 3.4e38, just
// under the largest float, are finite and are clamped to the nearer end of the range.
const StoredValue hostileValues[] = {
    { "nan", StoredValue::takesDefault },
    { "-nan", StoredValue::takesDefault },
    { "inf", StoredValue::takesDefault },
    { "-inf", StoredValue::takesDefault },
    { "Infinity", StoredValue::takesDefault },
    { "1e39474121099", StoredValue::takesDefault },
    { "-1e39474121099", StoredValue::takesDefault },
    { "1e30", StoredValue::takesMaximum },
    { "+3.4e38", StoredValue::takesMaximum },
    { "-1e30", StoredValue::takesMinimum },
};

// Turns the relative outcome into a number for one parameter. Switches are clamped to 0 and 1
// whatever their minimum and maximum fields hold.
float expectedValue (const ParameterSpec& spec, const StoredValue& value)
{
    const float minimum = spec.isBool ? 0.0f : spec.minimum;
    const float maximum = spec.isBool ? 1.0f : spec.maximum;
    switch (value.result)
    {
        case StoredValue::takesDefault:
            return spec.defaultValue;
        case StoredValue::takesMaximum:
            return maximum;
        case StoredValue::takesMinimum:
            return minimum;
    }
    // The three enumerators all return above; this line only gives the function a result on every
    // path.
    return spec.defaultValue;
}

// Members are built in declaration order and destroyed in reverse, so the folders object is in
// place before the processor is made and outlives it. Keep the two in this order.
struct HostileStateTest : ::testing::Test
{
    statetest::RedirectedFolders folders;
    std::unique_ptr<KettlewaxAudioProcessor> processor = testhelpers::makePreparedProcessor();
};
} // namespace

// Runs every hostile value against every parameter, first as a state and then as a preset file, on
// one processor that is kept throughout.
TEST_F (HostileStateTest, EveryParameterTakesItsDefaultForNonFiniteValuesAndIsClampedOtherwise)
{
    const auto presetFile = folders.scratch().getChildFile ("Values.ktwx");

    for (const auto& spec : parameterTable())
    {
        for (const auto& value : hostileValues)
        {
            const auto text = stateWithParameter (spec.id, value.text);
            const float expected = expectedValue (spec, value);

            restore (*processor, blob (text));
            // A bad value must not cause the whole state to be refused. Loading Values.ktwx
            // further down names the preset after its file, so "Applied" has to come from this
            // restore and not from an earlier pass.
            EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Applied");
            // The tolerance grows with the value: 0.001 around 0, but about 1.0 around 1000, since
            // float rounding in the range conversion grows with the size of the number.
            EXPECT_NEAR (partsOf (*processor).parameterValues.get (spec.id),
                         expected,
                         1e-3f * (1.0f + std::abs (expected)))
                << "state, " << spec.id << " = " << value.text;

            statetest::writeText (presetFile, text);
            ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetFile (presetFile, false));
            EXPECT_NEAR (partsOf (*processor).parameterValues.get (spec.id),
                         expected,
                         1e-3f * (1.0f + std::abs (expected)))
                << "preset, " << spec.id << " = " << value.text;
        }

        // Runs once per parameter, after the last entry, -1e30, has left it at its minimum.
        // Rendering inside the inner loop would repeat this for each stored value.
        EXPECT_TRUE (fuzzinputs::rendersBounded (*processor, 2)) << spec.id;
        EXPECT_TRUE (savedValuesAreFinite (*processor)) << spec.id;
    }
}

// Checks the stored value and the rendered output separately, because a finite parameter does not
// by itself show that the sound computed from it is finite.
TEST_F (HostileStateTest, TheNonFiniteValuesOfTheFieldReportPlayFinite)
{
    // A note after each: the reported crash came on the first note after a NaN tune.
    for (const auto* id : { ParamIDs::tune, ParamIDs::attack, ParamIDs::cutoff, ParamIDs::dlTime, ParamIDs::master })
    {
        restore (*processor, blob (stateWithParameter (id, "nan")));
        EXPECT_TRUE (std::isfinite (partsOf (*processor).parameterValues.get (id)));
        EXPECT_TRUE (fuzzinputs::rendersBounded (*processor, 8)) << id;
    }
}

//==============================================================================
struct HostileDocument
{
    // Becomes part of the test's name through the lambda at the end of the suite, so it must be
    // unique in the list and hold only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // A function rather than a string, so the large documents are built only when their own test
    // runs.
    std::function<std::string()> text; // the XML bytes, as a state's text or a preset file
    bool applies; // false: refused, nothing changes
};

// Holds only the folders; the test body makes the processor itself, after this member exists.
class HostileDocumentTest : public ::testing::TestWithParam<HostileDocument>
{
protected:
    statetest::RedirectedFolders folders;
};

// Sends the same bytes through setStateInformation and then through a preset file, and expects the
// same verdict from both. The planted values are set again in between, because an accepted state
// will have replaced them.
TEST_P (HostileDocumentTest, IsRefusedOrAppliedWithCheckedValuesAsAStateAndAsAPreset)
{
    const auto bytes = GetParam().text();
    const bool applies = GetParam().applies;

    auto processor = testhelpers::makePreparedProcessor();
    testhelpers::setParameter (*processor, ParamIDs::attack, 77.0f);
    partsOf (*processor).hostState.setPresetName ("Kept");
    partsOf (*processor).hostState.setSkin ("Kept Skin");
    // The generation rises by one with each installed sample. Comparing it together with the name
    // also catches a reload that happens to keep the same name.
    const int generation = partsOf (*processor).sampleStore.sampleGeneration;
    const auto sampleName = partsOf (*processor).sampleStore.getSampleName();

    restore (*processor, blobOfBytes (bytes.data(), bytes.size()));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), applies ? "Applied" : "Kept");
    // Holds for accepted documents too: none of the listed sample paths or embedded data yields a
    // sample, so the current one has to stay.
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration, generation);
    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), sampleName);
    // Checked for every document, as an accepted skin name may be altered or dropped but must not
    // keep a path separator.
    EXPECT_FALSE (partsOf (*processor).hostState.getSkin().containsAnyOf ("/\\"));
    if (! applies)
    {
        // Only a refusal promises that these two stay as planted. An accepted document that names
        // no skin, for instance, resets the skin to its default.
        EXPECT_FLOAT_EQ (partsOf (*processor).parameterValues.get (ParamIDs::attack), 77.0f);
        EXPECT_EQ (partsOf (*processor).hostState.getSkin(), "Kept Skin");
    }
    EXPECT_TRUE (fuzzinputs::rendersBounded (*processor, 4));

    const auto file = folders.userPresets().getChildFile ("Hostile.ktwx");
    // The folder may not exist yet, and writing the file would fail without it.
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    partsOf (*processor).hostState.setPresetName ("Kept");
    testhelpers::setParameter (*processor, ParamIDs::attack, 77.0f);

    EXPECT_EQ (partsOf (*processor).presetLibrary.loadPresetFile (file, false), applies);
    // A loaded preset is named after its file, so the expected name is "Hostile" although the
    // document says "Applied".
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), applies ? "Hostile" : "Kept");
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration, generation);
    if (! applies)
    {
        EXPECT_FLOAT_EQ (partsOf (*processor).parameterValues.get (ParamIDs::attack), 77.0f);
    }
    EXPECT_TRUE (fuzzinputs::rendersBounded (*processor, 4));
}

namespace
{
// Inserts both arguments unchecked, so a case can place malformed bytes inside an attribute or
// between elements. The result is a std::string because some cases are not valid UTF-8.
std::string wrap (const std::string& attributes, const std::string& children = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMS presetName=\"Applied\" " + attributes + ">" + children
           + "</PARAMS>";
}

// Opens all the elements before closing them: a depth of 2 gives <a><a></a></a> inside PARAMS. The
// text is built in a loop, so the depth costs no stack here, whereas a parser that recurses uses a
// frame for each level.
std::string nested (int depth)
{
    std::string text = "<?xml version=\"1.0\"?><PARAMS presetName=\"Applied\">";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</PARAMS>";
}

// Each entity refers ten times to the one before it. With l0 as the two letters "ha", l1 expands
// to 20 bytes and l9 to 2,000,000,000, from a document of well under a thousand characters.
std::string laughs()
{
    std::string text = "<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY l0 \"ha\">";
    for (int i = 1; i < 10; ++i)
    {
        std::string refs;
        for (int k = 0; k < 10; ++k)
            refs += "&l" + std::to_string (i - 1) + ";";
        text += "<!ENTITY l" + std::to_string (i) + " \"" + refs + "\">";
    }
    return text + "]><PARAMS presetName=\"Applied&l9;\"/>";
}
} // namespace

// Some cases depend on exact sizes. The truncated document ends at character 70, two characters
// into the PARAM child, so changing the text in wrap moves the cut. The text that is not XML
// passes its length of 9, or its leading zero would end it at once. JUCE's base 64 form puts the
// byte count before the dot: 1073741824 announces a gigabyte that four characters cannot hold, and
// 4000 is followed by 100 characters, which carry 75 bytes.
INSTANTIATE_TEST_SUITE_P (
    Shapes,
    HostileDocumentTest,
    ::testing::Values (
        // What JUCE's own parser would loop on or recurse through.
        HostileDocument { "processingInstructionInsideAnElement", [] { return wrap ("", "<?x?>b"); }, false },
        HostileDocument { "runawayMultiByteSequenceInAnAttribute",
                          [] { return wrap ("skin=\"\xf0\x9f\x8e\xf0\x9f"); },
                          false },
        HostileDocument { "invalidUtf8InTheSamplePath",
                          [] { return wrap ("samplePath=\"/tmp/\xff\xfe\xc3.wav\""); },
                          false },
        HostileDocument { "overlongUtf8Encoding", [] { return wrap ("skin=\"\xc0\xaf\""); }, false },
        HostileDocument { "deepNesting", [] { return nested (20000); }, false },
        HostileDocument { "entityExpansion", [] { return laughs(); }, false },
        HostileDocument { "truncatedDocument",
                          [] { return wrap ("", "<PARAM id=\"attack\" value=\"5\"/>").substr (0, 70); },
                          false },
        HostileDocument { "twoRootElements", [] { return wrap ("") + "<PARAMS presetName=\"Second\"/>"; }, false },
        HostileDocument { "notXmlAtAll", [] { return std::string ("\x00\x01\x02 hello", 9); }, false },
        // Well-formed documents whose values are checked on the way in.
        HostileDocument { "oversizeBase64SampleSize",
                          [] { return wrap ("sampleDataEnc=\"1073741824.AAAA\" sampleData=\"1073741824.AAAA\""); },
                          true },
        HostileDocument { "negativeBase64SampleSize",
                          [] { return wrap ("sampleDataEnc=\"-5.AAAA\" sampleData=\"-5.AAAA\""); },
                          true },
        HostileDocument { "base64SizeWithoutDigits",
                          [] { return wrap ("sampleDataEnc=\".AAAA\" sampleData=\"1e9.AAAA\""); },
                          true },
        HostileDocument { "base64TextCutShort",
                          [] { return wrap ("sampleData=\"4000." + std::string (100, 'A') + "\""); },
                          true },
        HostileDocument { "base64NamedAttribute",
                          [] { return wrap ("base64:blob=\"-5.AAAA\" base64:big=\"1073741824.AAAA\""); },
                          true },
        HostileDocument { "hugeNumberForTheZoom", [] { return wrap ("guiScale=\"1e39474121099\""); }, true },
        HostileDocument { "relativeSamplePath", [] { return wrap ("samplePath=\"../../sample.wav\""); }, true },
        HostileDocument { "samplePathToADevice", [] { return wrap ("samplePath=\"/dev/zero\""); }, true },
        HostileDocument { "samplePathToAFolder", [] { return wrap ("samplePath=\"/tmp\""); }, true },
        HostileDocument { "overlongSamplePath",
                          [] { return wrap ("samplePath=\"/" + std::string (10000, 'x') + "\""); },
                          true },
        HostileDocument { "skinNameWithSeparators", [] { return wrap ("skin=\"../../../etc/passwd\""); }, true },
        HostileDocument {
            "textAndCommentsBetweenElements",
            [] { return wrap ("", "text<!-- note --><![CDATA[x]]><PARAM id=\"tune\" value=\"1\">more</PARAM>"); },
            true },
        HostileDocument { "parameterUnderAnotherElementName",
                          [] { return wrap ("", "<X id=\"tune\" value=\"nan\"/><PARAM id=\"tune\" value=\"inf\"/>"); },
                          true },
        HostileDocument { "unknownParametersAndAttributes",
                          [] { return wrap ("zzz=\"1\"", "<PARAM id=\"nothing\" value=\"nan\"/>"); },
                          true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (HostileStateTest, AnOverlongPresetNameRestoresAsInit)
{
    // The document itself is accepted without an XML declaration; only the name is replaced, by
    // the same "init" that a state with no preset name receives.
    restore (*processor, blob ("<PARAMS presetName=\"" + juce::String::repeatedString ("n", 5000) + "\"/>"));
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "init");
}

// Uses a real, decodable file on both sides of the boundary, so that a sample left unloaded can
// only be due to where the path leads.
TEST_F (HostileStateTest, ARelativeSamplePathStaysInsideThePresetFolder)
{
    const auto presets = folders.userPresets().getChildFile ("Pack");
    const auto outside = folders.userPresets().getChildFile ("outside.wav");
    const auto inside = presets.getChildFile ("Samples/inside.wav");
    for (const auto& file : { outside, inside })
    {
        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        // The writer takes over the released stream. It is destroyed at the end of each pass,
        // which completes the WAV header and closes the file before a preset refers to it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (statetest::makeSignal (1, 4800, 48000.0), 0, 4800);
    }

    // Relative paths start from the preset's own folder, here Pack, so "../outside.wav" names the
    // existing file one level above it.
    const auto preset =
        statetest::writeText (presets.getChildFile ("Escape.ktwx"), wrap ("sampleRel=\"../outside.wav\""));
    const int generation = partsOf (*processor).sampleStore.sampleGeneration;
    // The preset still loads; only its sample reference is passed over.
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetFile (preset, false));
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration, generation);

    // The control case: the same preset file, rewritten to point below its folder, installs
    // exactly one sample and takes the name from the file.
    statetest::writeText (preset, wrap ("sampleRel=\"Samples/inside.wav\""));
    ASSERT_TRUE (partsOf (*processor).presetLibrary.loadPresetFile (preset, false));
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration, generation + 1);
    EXPECT_EQ (partsOf (*processor).sampleStore.getSampleName(), "inside");
}

// The saved state says "Kept" while the processor has moved on to "Kept Too", so a cut state that
// was applied even in part would show in the name.
TEST_F (HostileStateTest, ATruncatedStateChangesNothing)
{
    partsOf (*processor).hostState.setPresetName ("Kept");
    juce::MemoryBlock good;
    processor->getStateInformation (good);
    partsOf (*processor).hostState.setPresetName ("Kept Too");
    const int generation = partsOf (*processor).sampleStore.sampleGeneration;

    for (const double fraction : { 0.1, 0.5, 0.9, 0.999 })
    {
        // The size is rounded down, so each cut loses at least one byte; 10000 bytes at 0.999
        // become 9990. The header stays whole and announces more text than follows.
        const juce::MemoryBlock cut (good.getData(), (size_t) ((double) good.getSize() * fraction));
        restore (*processor, cut);
        EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Kept Too") << fraction;
        EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration, generation) << fraction;
    }

    // The uncut state must still restore, which shows that the refusals above came from the
    // cutting.
    restore (*processor, good);
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Kept");
}

TEST_F (HostileStateTest, ADeclaredLengthThatCountsTheTerminatingZeroIsReadAsJuceReadsIt)
{
    // Some hand-written and older host tools count the zero after the text in the length.
    partsOf (*processor).hostState.setPresetName ("Counted");
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // The length field sits at byte 4, right after the magic number.
    const auto textLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (saved.getData(), 4));
    // Adds the closing zero to the count and brings the number back to little-endian order, as the
    // field is stored.
    const juce::uint32 counted = juce::ByteOrder::swapIfBigEndian (textLength + 1);
    saved.copyFrom (&counted, 4, sizeof (counted));
    // Establishes that JUCE's own reader accepts this header, which is the behaviour the restore
    // below has to match.
    ASSERT_NE (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()), nullptr);

    partsOf (*processor).hostState.setPresetName ("Other");
    const int generation = partsOf (*processor).sampleStore.sampleGeneration;
    restore (*processor, saved);
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Counted");
    // The saved state embeds the current sample, so a complete restore installs it once more.
    EXPECT_EQ (partsOf (*processor).sampleStore.sampleGeneration, generation + 1);

    // The text still ends at its zero: what follows it is not part of the document.
    auto withTail = blob ("<PARAMS presetName=\"Tail\"/>");
    // The text has 27 bytes and its block 36. With the seven bytes added the block has 43, and the
    // new length of 35 covers the text, its zero and the tail. The reader has to stop at the zero
    // rather than trust the length.
    withTail.append ("garbage", 7);
    const juce::uint32 longer = juce::ByteOrder::swapIfBigEndian ((juce::uint32) withTail.getSize() - 8);
    withTail.copyFrom (&longer, 4, sizeof (longer));
    restore (*processor, withTail);
    EXPECT_EQ (partsOf (*processor).hostState.getPresetName(), "Tail");
}

TEST_F (HostileStateTest, NamesWithControlCharactersSurviveTheRoundTrip)
{
    // JUCE writes such characters as numeric references that XML does not allow; the state
    // must still restore, with the character replaced.
    partsOf (*processor)
        .hostState.setPresetName (juce::String ("Bell") + juce::String::charToString ((juce::juce_wchar) 1)
                                  + juce::String::fromUTF8 (" Caf\xc3\xa9"));
    partsOf (*processor).hostState.setSkin ("Night");
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    // A second processor has never held the name, so what it reports can only come from the saved
    // bytes.
    auto fresh = testhelpers::makePreparedProcessor();
    restore (*fresh, saved);
    // The bytes ef bf bd are U+FFFD, the replacement character, standing in for character 1. The
    // accented letter next to it must come through unchanged.
    EXPECT_EQ (partsOf (*fresh).hostState.getPresetName(), juce::String::fromUTF8 ("Bell\xef\xbf\xbd Caf\xc3\xa9"));
    EXPECT_EQ (partsOf (*fresh).hostState.getSkin(), "Night");
}

// A stored preset path is kept only if it is absolute and ends in .ktwx, in either case; anything
// else becomes empty. The test creates none of these files, and the path is returned exactly as it
// was spelt.
TEST_F (HostileStateTest, OnlyAPresetFileCanBeTheFileTheSaveIconOverwrites)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/someone/.bashrc", "" },
        { "relative/Preset.ktwx", "" },
        { "/home/someone/Kettlewax Presets/Mine.ktwx", "/home/someone/Kettlewax Presets/Mine.ktwx" },
        { "/home/someone/Kettlewax Presets/Upper.KTWX", "/home/someone/Kettlewax Presets/Upper.KTWX" },
    };

    for (const auto& [stored, expected] : cases)
    {
        restore (*processor, blob ("<PARAMS presetName=\"x\" presetFile=\"" + juce::String (stored) + "\"/>"));
        EXPECT_EQ (partsOf (*processor).hostState.getPresetFile(), expected) << stored;
    }
}
