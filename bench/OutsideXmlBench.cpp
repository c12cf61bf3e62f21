#include "Parameters.h"
#include "state/OutsideXml.h"

#include <benchmark/benchmark.h>

namespace
{
// A host state's shape: every parameter and an embedded sample of about 2 MB of base-64 text
// (some ten seconds of stereo FLAC).
juce::String stateText (int sampleTextBytes)
{
    juce::String text (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS presetName=\"Bass\" samplePath=\"/home/u/kick.wav\" guiScale=\"1.0\" sampleDataEnc=\"");
    text.preallocateBytes ((size_t) sampleTextBytes + 4096);
    text << juce::String (sampleTextBytes) << ".";

    const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    juce::Random random (7);
    juce::MemoryOutputStream chars;
    for (int i = 0; i < sampleTextBytes; ++i)
        chars.writeByte (alphabet[random.nextInt (64)]);
    text << chars.toString() << "\" sampleDataName=\"kick\">";

    for (auto& spec : parameterTable())
        text << "<PARAM id=\"" << spec.id << "\" value=\"" << juce::String (spec.defaultValue) << "\"/>";
    return text + "</PARAMS>";
}

void xmlParseGuarded (benchmark::State& state)
{
    const auto text = stateText ((int) state.range (0));
    for (auto _ : state)
    {
        auto xml = outsidexml::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
        benchmark::DoNotOptimize (xml.get());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (xmlParseGuarded)->Arg (1000)->Arg (2000000)->Unit (benchmark::kMillisecond);

// The same text through JUCE's own parser, which the guarded one replaces for outside input.
void xmlParseJuce (benchmark::State& state)
{
    const auto text = stateText ((int) state.range (0));
    for (auto _ : state)
    {
        auto xml = juce::parseXML (text);
        benchmark::DoNotOptimize (xml.get());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (xmlParseJuce)->Arg (1000)->Arg (2000000)->Unit (benchmark::kMillisecond);
} // namespace
