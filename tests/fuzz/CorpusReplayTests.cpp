#include "fuzz/FuzzInputs.h"

#include <gtest/gtest.h>

// Replays the committed fuzz corpora through the fuzz targets' own harness: the seeds, and every
// input a campaign found (regressions/), so that a finding once fixed stays fixed. Runs in the
// plain build; the fuzz programs themselves need clang and -DKETTLEWAX_FUZZ=ON.

namespace
{
using Harness = bool (*) (const uint8_t*, size_t);

struct Target
{
    const char* name;
    Harness run;
    std::vector<const char*> folders;
};

class CorpusReplay : public ::testing::TestWithParam<Target>
{
};

juce::Array<juce::File> inputsIn (const char* folder)
{
    const auto dir = juce::File (KETTLEWAX_SOURCE_DIR).getChildFile ("tests/fuzz").getChildFile (folder);
    auto files = dir.findChildFiles (juce::File::findFiles, false, "*");
    files.sort();
    return files;
}
} // namespace

TEST_P (CorpusReplay, EveryInputIsHandledAndPlaysFinite)
{
    int replayed = 0;
    for (auto* folder : GetParam().folders)
    {
        for (const auto& file : inputsIn (folder))
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            EXPECT_TRUE (GetParam().run (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()))
                << folder << "/" << file.getFileName();
            ++replayed;
        }
    }

    EXPECT_GT (replayed, 0);
    fuzzinputs::scratchFolder().deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (
    Targets,
    CorpusReplay,
    ::testing::Values (Target { "audio", fuzzinputs::run_audio, { "corpus/audio", "regressions/audio" } },
                       Target { "decode", fuzzinputs::run_decode, { "corpus/audio", "regressions/audio" } },
                       Target { "state", fuzzinputs::run_state, { "corpus/state", "regressions/state" } },
                       Target { "preset", fuzzinputs::run_preset, { "corpus/preset", "regressions/preset" } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
