/*
 * Reads a fresh parameter tree through ChainParameters and checks the result field by field
 * against a default-constructed EffectChain::Settings. The pairs are split into two tables, one
 * for floats and one for switches, because the two kinds are compared differently. No parameter is
 * touched between building the tree and reading it, so what comes back is the layout's defaults.
 */
#include "ChainParameters.h"
#include "ParameterLayout.h"
#include "state/StateKeys.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

// The stages' own Settings{} defaults stand in for the parameters wherever a stage runs without
// the processor (the benchmarks, the stage tests, a chain made before any block): they must
// be the parameter table's defaults, or those runs would hear another sound than a new instance.
TEST (ChainParameters, EveryStagesSettingsDefaultIsTheParametersDefault)
{
    // Declared before the tree, which keeps a reference to it, so that it is also destroyed after
    // the tree.
    testhelpers::BareProcessor processor;
    juce::AudioProcessorValueTreeState tree { processor, nullptr, statekeys::root, createParameterLayout() };
    const ParameterValues values (tree);
    const auto read = ChainParameters (values, tree).read (120.0);
    const EffectChain::Settings defaults;

    // In each row the value read from the tree comes first and the Settings default second. The id
    // only labels a failure and looks nothing up, so a new field needs a row of its own here.
    const std::pair<const char*, std::pair<float, float>> numbers[] {
        { "fdManual", { read.doubler.manualPercent, defaults.doubler.manualPercent } },
        { "fdWidth", { read.doubler.widthPercent, defaults.doubler.widthPercent } },
        { "fdSpeed", { read.doubler.speedHz, defaults.doubler.speedHz } },
        { "fdRegen", { read.doubler.regenPercent, defaults.doubler.regenPercent } },
        { "fdMix", { read.doubler.mixPercent, defaults.doubler.mixPercent } },
        { "dlTime", { read.delay.timeMs, defaults.delay.timeMs } },
        { "dlFb", { read.delay.feedbackPercent, defaults.delay.feedbackPercent } },
        { "dlMix", { read.delay.mixPercent, defaults.delay.mixPercent } },
        { "rvSize", { read.reverb.sizePercent, defaults.reverb.sizePercent } },
        { "rvDamp", { read.reverb.dampPercent, defaults.reverb.dampPercent } },
        { "rvMix", { read.reverb.mixPercent, defaults.reverb.mixPercent } },
        { "wbRate", { read.wobble.rateHz, defaults.wobble.rateHz } },
        { "wbDepth", { read.wobble.depthPercent, defaults.wobble.depthPercent } },
        { "wbShape", { read.wobble.onsetDelayMs, defaults.wobble.onsetDelayMs } },
        { "stDrive", { read.saturator.driveDb, defaults.saturator.driveDb } },
        { "stTone", { read.saturator.tonePercent, defaults.saturator.tonePercent } },
        { "stMix", { read.saturator.mixPercent, defaults.saturator.mixPercent } },
        { "cutoff", { read.cutoff.cutoffPercent, defaults.cutoff.cutoffPercent } },
        { "master", { read.preamp.masterPercent, defaults.preamp.masterPercent } },
    };
    // Compared within a few float steps, since a value may pick up rounding on its way through the
    // parameter's 0..1 range.
    for (auto& [id, pair] : numbers)
        EXPECT_FLOAT_EQ (pair.first, pair.second) << id;

    // The power rows also pin the order of the array: index 0 belongs to fdPower and index 5 to
    // mbOn.
    const std::pair<const char*, std::pair<bool, bool>> switches[] {
        { "fdMode", { read.doubler.doublerMode, defaults.doubler.doublerMode } },
        { "fdPower", { read.power[0], defaults.power[0] } },
        { "dlPower", { read.power[1], defaults.power[1] } },
        { "rvPower", { read.power[2], defaults.power[2] } },
        { "wbPower", { read.power[3], defaults.power[3] } },
        { "stPower", { read.power[4], defaults.power[4] } },
        { "mbOn", { read.power[5], defaults.power[5] } },
        { "allFx", { read.allFx, defaults.allFx } },
        { "dlSync", { read.delaySync, defaults.delaySync } },
        { "wbSync", { read.wobbleSync, defaults.wobbleSync } },
    };
    for (auto& [id, pair] : switches)
        EXPECT_EQ (pair.first, pair.second) << id;
}
