#include "state/StateDecoding.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

// The read quality travels with the sound: an attribute of host states and preset files,
// written only for High, so a Linear sound saves what it always did and older files load Linear.
namespace
{
using Quality = dsp::ReadQuality;

Quality qualityOf (KettlewaxAudioProcessor& processor)
{
    return (Quality) partsOf (processor).sampleStore.readQuality.load();
}

juce::MemoryBlock saveState (KettlewaxAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}
} // namespace

TEST (ReadQualityState, HostStatesKeepTheQualityAndRoundTripByteForByte)
{
    statetest::RedirectedFolders folders;
    for (const auto quality : { Quality::linear, Quality::high })
    {
        auto processor = testhelpers::makePreparedProcessor();
        partsOf (*processor).sampleStore.setReadQuality (quality);
        const auto saved = saveState (*processor);

        auto xml = statetest::stateXml (saved);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->hasAttribute ("quality"), quality == Quality::high);

        // Restored over an instance in the other quality.
        auto fresh = testhelpers::makePreparedProcessor();
        partsOf (*fresh).sampleStore.setReadQuality (quality == Quality::high ? Quality::linear : Quality::high);
        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (qualityOf (*fresh), quality);
        EXPECT_EQ (partsOf (*fresh).sampleStore.getLoadedSample()->high.isBuilt(), quality == Quality::high)
            << "High has its copies; Linear makes none";
        EXPECT_EQ (saveState (*fresh), saved);
    }
}

TEST (ReadQualityState, PresetsKeepTheQualityAndOlderPresetsLoadLinear)
{
    statetest::RedirectedFolders folders;
    auto processor = testhelpers::makePreparedProcessor();
    partsOf (*processor).sampleStore.setReadQuality (Quality::high);
    const auto high = folders.userPresets().getChildFile ("Clean.ktwx");
    ASSERT_TRUE (high.getParentDirectory().createDirectory());
    ASSERT_TRUE (partsOf (*processor).presetLibrary.savePresetTo (high));
    EXPECT_TRUE (high.loadFileAsString().contains ("quality=\"high\""));

    auto fresh = testhelpers::makePreparedProcessor();
    EXPECT_EQ (qualityOf (*fresh), Quality::linear) << "a new instance reads linearly";
    ASSERT_TRUE (partsOf (*fresh).presetLibrary.loadPresetFile (high, false));
    EXPECT_EQ (qualityOf (*fresh), Quality::high);
    EXPECT_TRUE (partsOf (*fresh).sampleStore.getLoadedSample()->high.isBuilt());

    // A preset from before the choice existed, and one naming a quality this build does not know.
    const auto old = statetest::writePreset (folders.userPresets().getChildFile ("Old.ktwx"));
    const auto unknown =
        statetest::writePreset (folders.userPresets().getChildFile ("Future.ktwx"), 10.0f, "quality=\"ultra\"");
    for (const auto& file : { old, unknown })
    {
        partsOf (*fresh).sampleStore.setReadQuality (Quality::high);
        ASSERT_TRUE (partsOf (*fresh).presetLibrary.loadPresetFile (file, false));
        EXPECT_EQ (qualityOf (*fresh), Quality::linear) << file.getFileName();
    }
}
