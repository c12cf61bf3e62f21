/*
 * Checks saving and restoring of host state and presets by giving each test fresh instances and
 * moving data between them. In the first test a byte block carries one instance's settings to
 * another, and in the last a preset file does. Sample reads and loads pass through callbacks into
 * StandInSamples, whose counter and list of names show how often a sample was fetched or handed
 * in. The refusal test compares whole saves taken before and after bad input.
 */
#include "state/HostState.h"
#include "ParameterLayout.h"
#include "state/PresetLibrary.h"
#include "state/StateKeys.h"
#include "state/StateTestSupport.h"
#include "support/TestHelpers.h"
#include "Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The host state and the preset library on a bare processor of their own, with a stand-in for
// the sample side: what they save and load does not depend on the instrument around them.
namespace
{
using testhelpers::BareProcessor;

/** The sample side: one record, counted reads, and loads that install a record named as asked. */
struct StandInSamples
{
    // Starts as an empty record and not as null, because the generation callback and install()
    // both read through the pointer.
    LoadedSample::Ptr sample = std::make_shared<const LoadedSample>();
    int currentCalls = 0;
    std::vector<juce::String> memoryLoads;
    juce::String path;

    // Replaces the record with a mono sine and raises the generation by one, which tells it from
    // the record before. The buffer is one sample longer than the sound and that last one stays
    // zero: 1 second gives 48,001 samples with index 48,000 silent, 0 seconds a single silent one.
    void install (const juce::String& name, int seconds)
    {
        auto record = std::make_shared<LoadedSample>();
        record->buffer.setSize (1, seconds * 48000 + 1);
        record->buffer.clear();
        for (int i = 0; i < record->buffer.getNumSamples() - 1; ++i)
            record->buffer.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));
        record->sourceSampleRate = 48000.0;
        record->name = name;
        record->generation = sample->generation + 1;
        sample = std::move (record);
    }

    // The callbacks hold this object's address, so it must stay in place while a HostState uses
    // them. Only the first counts as a read; asking for the generation leaves currentCalls alone.
    HostState::SampleAccess access()
    {
        return { [this]
                 {
                     ++currentCalls;
                     return sample;
                 },
                 [this] { return sample->generation; },
                 [this] (const juce::MemoryBlock& flac, const juce::String& name, EmbeddedPitch)
                 {
                     memoryLoads.push_back (name);
                     install (name, flac.isEmpty() ? 0 : 1);
                     return true;
                 },
                 [] (const juce::File&) {},
                 [this] { return path; },
                 [this] (const juce::String& newPath) { path = newPath; } };
    }
};

// The order of the members matters, since they are built from top to bottom: state refers to
// parameters, samples and modified, and presets is built on state. Destruction runs backwards, so
// none outlives what it uses.
struct Instance
{
    BareProcessor processor;
    juce::AudioProcessorValueTreeState parameters { processor, nullptr, statekeys::root, createParameterLayout() };
    StandInSamples samples;
    std::atomic<bool> modified { false };
    HostState state { parameters, samples.access(), modified };
    const ParameterValues parameterValues { parameters };
    PresetLibrary presets { parameters, parameterValues, state };

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        state.save (blob);
        return blob;
    }
};
} // namespace

TEST (HostState, RestoredOnAnotherInstanceSavesTheSameBytesWithoutEncodingAgain)
{
    Instance original;
    original.samples.install ("Bell", 1);
    original.state.setPresetName ("Warm Pad");
    original.state.setPresetFile (
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Warm Pad.ktwx").getFullPathName());
    original.state.setSkin ("Night");
    original.samples.path = "/samples/bell.wav";
    original.state.guiScale.store (2.0f);
    original.parameters.getParameter (ParamIDs::attack)->setValueNotifyingHost (0.25f);

    const auto blob = original.save();
    const auto again = original.save();
    EXPECT_EQ (blob, again);
    EXPECT_EQ (original.samples.currentCalls, 1) << "a second save reuses the encoded sample";

    Instance restored;
    // Set beforehand, so that the false expected below shows restore() cleared it.
    restored.state.presetModified.store (true);
    restored.state.restore (blob.getData(), (int) blob.getSize());

    ASSERT_EQ (restored.samples.memoryLoads, std::vector<juce::String> { "Bell" });
    EXPECT_EQ (restored.state.getPresetName(), "Warm Pad");
    EXPECT_EQ (restored.state.getPresetFile(), original.state.getPresetFile());
    EXPECT_EQ (restored.state.getSkin(), "Night");
    EXPECT_EQ (restored.samples.path, "/samples/bell.wav");
    EXPECT_FLOAT_EQ (restored.state.guiScale.load(), 2.0f);
    // Compared with the original's value and not with 0.25, so rounding to the parameter's own
    // steps cannot fail the test.
    EXPECT_FLOAT_EQ (restored.parameters.getParameter (ParamIDs::attack)->getValue(),
                     original.parameters.getParameter (ParamIDs::attack)->getValue());
    EXPECT_FALSE (restored.state.presetModified.load());
    EXPECT_EQ (restored.state.skinVersion.load(), 1);

    EXPECT_EQ (restored.save(), blob);
    EXPECT_EQ (restored.samples.currentCalls, 0) << "the restored data is written back as it came";
}

TEST (HostState, RefusedStateChangesNothing)
{
    Instance instance;
    instance.state.setPresetName ("Kept");
    instance.state.guiScale.store (3.0f);
    const auto before = instance.save();

    // Laid out like JUCE's binary XML: a tag, a little-endian length of 5, then an element cut off
    // before it closes. sizeof counts the final zero, so 13 bytes are passed.
    const char garbage[] = "VC2!\x05\x00\x00\x00<PAR";
    instance.state.restore (garbage, (int) sizeof (garbage));
    instance.state.restore (nullptr, 0);

    EXPECT_TRUE (instance.samples.memoryLoads.empty());
    EXPECT_EQ (instance.state.getPresetName(), "Kept");
    EXPECT_EQ (instance.state.skinVersion.load(), 0);
    EXPECT_EQ (instance.save(), before);
}

TEST (PresetLibrary, SavedPresetLoadsIntoAnotherInstanceByItsPlaceInTheList)
{
    statetest::RedirectedFolders folders;
    ASSERT_TRUE (folders.userPresets().createDirectory());

    Instance saving;
    saving.state.setSkin ("Night");
    saving.parameters.getParameter (ParamIDs::attack)->setValueNotifyingHost (0.75f);
    saving.state.presetModified.store (true);
    ASSERT_TRUE (saving.presets.savePresetTo (folders.userPresets().getChildFile ("Glass.ktwx")));
    EXPECT_FALSE (saving.state.presetModified.load());
    EXPECT_EQ (saving.state.getPresetName(), "Glass");

    // Built only once the preset is on disk; that file is the single entry counted, hence index 0.
    Instance loading;
    ASSERT_EQ (loading.presets.getPresetCount(), 1);
    ASSERT_TRUE (loading.presets.loadPresetAt (0, +1));

    EXPECT_EQ (loading.presets.currentPresetIndex.load(), 0);
    EXPECT_EQ (loading.state.getPresetName(), "Glass");
    EXPECT_EQ (loading.state.getPresetFile(), folders.userPresets().getChildFile ("Glass.ktwx").getFullPathName());
    EXPECT_EQ (loading.state.getSkin(), "Night");
    EXPECT_EQ (loading.state.skinVersion.load(), 1);
    EXPECT_FLOAT_EQ (loading.parameters.getParameter (ParamIDs::attack)->getValue(),
                     saving.parameters.getParameter (ParamIDs::attack)->getValue());
    EXPECT_TRUE (loading.samples.memoryLoads.empty()) << "the built-in sample is neither saved nor loaded";
}
