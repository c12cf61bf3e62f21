/*
 * Builds one parameterised test per harness, where the target's name serves both as the test's
 * suffix and as the subfolder searched under corpus and regressions. Every file found there goes
 * to the harness as raw bytes.
 */
#include "fuzz/ToolInputs.h"

#include <gtest/gtest.h>

// Replays the command-line tool's fuzz corpora (seeds and findings) through the tool's
// harnesses, as CorpusReplayTests.cpp does for the instrument's own inputs.

namespace
{
using Harness = bool (*) (const uint8_t*, size_t);

struct ToolTarget
{
    const char* name;
    Harness run;
};

class ToolCorpusReplay : public ::testing::TestWithParam<ToolTarget>
{
};
} // namespace

TEST_P (ToolCorpusReplay, EveryInputIsHandled)
{
    int replayed = 0;
    for (const auto* folder : { "corpus", "regressions" })
    {
        const auto dir = juce::File (KETTLEWAX_SOURCE_DIR)
                             .getChildFile ("tests/fuzz")
                             .getChildFile (folder)
                             .getChildFile (GetParam().name);
        auto files = dir.findChildFiles (juce::File::findFiles, false, "*");
        // The shared instrument carries its state from one input to the next, so a fixed order
        // keeps a failure repeatable.
        files.sort();
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            EXPECT_TRUE (GetParam().run (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()))
                << folder << "/" << GetParam().name << "/" << file.getFileName();
            ++replayed;
        }
    }

    // A missing folder simply lists no files; this makes a target without inputs fail.
    EXPECT_GT (replayed, 0);
    // The next target can still write its files, since writeScratch creates the folder again.
    fuzzinputs::scratchFolder().deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Targets,
                          ToolCorpusReplay,
                          ::testing::Values (ToolTarget { "inspect", fuzzinputs::run_inspect },
                                             ToolTarget { "notes", fuzzinputs::run_notes },
                                             ToolTarget { "midi", fuzzinputs::run_midi }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
