#include "PluginProcessor.h"
#include "state/SampleKey.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <memory>

// The host's project keeps the whole sound: the parameter tree as XML with the preset name,
// file, skin, zoom and, for samples up to 30 seconds, the sample itself as enciphered FLAC.

namespace stateKeys
{
static const juce::Identifier presetName { "presetName" };
static const juce::Identifier samplePath { "samplePath" };
static const juce::Identifier guiScale { "guiScale" };
static const juce::Identifier presetFile { "presetFile" };
static const juce::Identifier skin { "skin" };
static const juce::Identifier sampleDataEnc { "sampleDataEnc" };
static const juce::Identifier sampleDataName { "sampleDataName" };
static const juce::Identifier sampleData { "sampleData" };
static const juce::Identifier sampleRel { "sampleRel" };
static const juce::Identifier param { "PARAM" };
static const juce::Identifier id { "id" };
static const juce::Identifier value { "value" };
} // namespace stateKeys

namespace
{
constexpr double maximumEmbeddedSeconds = 30.0;
constexpr int flacBitDepth = 24;
constexpr int flacQualityOption = 5;

juce::BlowFish makeCipher()
{
    const auto key = samplekey::sampleKey();
    return juce::BlowFish (key.data(), (int) key.size());
}

// BlowFish::decrypt (MemoryBlock&) asserts and leaves the data enciphered when the padding
// is wrong; garbage must simply fail here so the next sample source is tried.
bool decipher (juce::MemoryBlock& data)
{
    const int plainSize = makeCipher().decrypt (data.getData(), data.getSize());
    if (plainSize < 0)
        return false;

    data.setSize ((size_t) plainSize);
    return true;
}

bool encodeFlac (const juce::AudioBuffer<float>& source, int numSamples, double rate, juce::MemoryBlock& dest)
{
    juce::FlacAudioFormat flac;
    if (! flac.getPossibleBitDepths().contains (flacBitDepth))
        return false;

    auto stream = std::make_unique<juce::MemoryOutputStream> (dest, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), rate, (unsigned int) source.getNumChannels(), flacBitDepth, {}, flacQualityOption));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    const bool written = writer->writeFromAudioSampleBuffer (source, 0, numSamples);
    writer.reset(); // finishes the stream into dest
    return written;
}
} // namespace

//==============================================================================
void KettlewaxAudioProcessor::keepParametersMissingFrom (juce::ValueTree& tree) const
{
    // replaceState gives a parameter without a child in the new tree its default value; a
    // state from a build that lacked the parameter should leave it as it is instead.
    for (auto* base : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr || tree.getChildWithProperty (stateKeys::id, parameter->paramID).isValid())
            continue;

        juce::ValueTree child (stateKeys::param);
        child.setProperty (stateKeys::id, parameter->paramID, nullptr);
        child.setProperty (stateKeys::value, (double) rawParameter (parameter->paramID.toRawUTF8()).load(), nullptr);
        tree.appendChild (child, nullptr);
    }
}

void KettlewaxAudioProcessor::orderParametersAsDeclared (juce::ValueTree& tree)
{
    struct DeclarationOrder
    {
        static int position (const juce::ValueTree& child)
        {
            const auto id = child.getProperty (stateKeys::id).toString();
            const auto& table = parameterTable();
            for (size_t i = 0; i < table.size(); ++i)
                if (id == table[i].id)
                    return (int) i;

            return (int) table.size();
        }

        int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
        {
            return position (a) - position (b);
        }
    };

    DeclarationOrder order;
    tree.sort (order, nullptr, true);
}

float KettlewaxAudioProcessor::snapGuiScale (float requested) noexcept
{
    float best = 1.0f;
    for (float candidate : { 0.5f, 1.0f, 2.0f, 3.0f })
        if (std::abs (best - requested) > std::abs (candidate - requested))
            best = candidate;

    return best;
}

void KettlewaxAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = parameters.copyState();
    orderParametersAsDeclared (tree);

    tree.setProperty (stateKeys::presetName, getPresetName(), nullptr);
    tree.setProperty (stateKeys::samplePath, getSamplePath(), nullptr);
    tree.setProperty (stateKeys::guiScale, (double) guiScale.load(), nullptr);
    tree.setProperty (stateKeys::presetFile, getPresetFile(), nullptr);
    tree.setProperty (stateKeys::skin, getSkin(), nullptr);

    embedSampleInTree (tree);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void KettlewaxAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    auto forParameters = tree.createCopy();
    for (auto* key : { &stateKeys::sampleData, &stateKeys::sampleDataEnc, &stateKeys::sampleDataName, &stateKeys::sampleRel, &stateKeys::presetFile })
        forParameters.removeProperty (*key, nullptr);

    keepParametersMissingFrom (forParameters);
    parameters.replaceState (forParameters);

    setPresetName (tree.getProperty (stateKeys::presetName, "init").toString());
    guiScale.store (snapGuiScale ((float) tree.getProperty (stateKeys::guiScale, 1.0)));

    restoreSampleFromTree (tree, {});

    setSkin (tree.getProperty (stateKeys::skin).toString());
    ++skinVersion;

    setPresetFile (tree.getProperty (stateKeys::presetFile).toString());
    presetModified.store (false);
}

//==============================================================================
void KettlewaxAudioProcessor::embedSampleInTree (juce::ValueTree& tree)
{
    for (auto* key : { &stateKeys::sampleData, &stateKeys::sampleDataEnc, &stateKeys::sampleDataName, &stateKeys::sampleRel })
        tree.removeProperty (*key, nullptr);

    const juce::ScopedLock cacheLock (stateCacheLock);

    // Hosts save often; once the current sample is encoded, saving costs nothing and leaves
    // the audio thread's lock alone.
    if (encodedCacheGeneration == sampleGeneration.load() && encodedSampleCache.isNotEmpty())
    {
        tree.setProperty (stateKeys::sampleDataEnc, encodedSampleCache, nullptr);
        tree.setProperty (stateKeys::sampleDataName, encodedSampleName, nullptr);
        return;
    }

    // A reference of our own: the record never changes, so it is encoded with no lock held, and
    // an install meanwhile only means this save still stores the sample that was current.
    const auto sample = getLoadedSample();
    const double rate = sample->sourceSampleRate;
    const int generation = sample->generation;
    const int playable = sample->playableLength();
    if (playable < 1 || (double) playable > maximumEmbeddedSeconds * rate)
        return;

    if (flacCacheGeneration != generation)
    {
        flacCache.reset();
        if (! encodeFlac (sample->buffer, playable, rate, flacCache))
            flacCache.reset();

        flacCacheGeneration = generation;
    }

    if (flacCache.isEmpty())
        return;

    juce::MemoryBlock enciphered (flacCache);
    makeCipher().encrypt (enciphered);

    encodedSampleCache = enciphered.toBase64Encoding();
    encodedSampleName = sample->name;
    encodedCacheGeneration = generation;

    tree.setProperty (stateKeys::sampleDataEnc, encodedSampleCache, nullptr);
    tree.setProperty (stateKeys::sampleDataName, encodedSampleName, nullptr);
}

void KettlewaxAudioProcessor::restoreSampleFromTree (const juce::ValueTree& tree, const juce::File& folder)
{
    auto installEmbedded = [this, &tree] (const juce::Identifier& key, bool enciphered)
    {
        const auto text = tree.getProperty (key).toString();
        if (text.isEmpty())
            return false;

        juce::MemoryBlock bytes;
        if (! bytes.fromBase64Encoding (text))
            return false;

        if (enciphered && ! decipher (bytes))
            return false;

        const auto name = tree.getProperty (stateKeys::sampleDataName, "sample").toString();
        if (! loadSampleFromMemory (bytes, name))
            return false;

        setSamplePath (tree.getProperty (stateKeys::samplePath).toString());
        return true;
    };

    if (installEmbedded (stateKeys::sampleDataEnc, true) || installEmbedded (stateKeys::sampleData, false))
        return;

    const auto path = tree.getProperty (stateKeys::samplePath).toString();
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
    {
        // A file that is there but will not decode ends the search: its name is what the
        // user chose, a stale copy under sampleRel would be a surprise.
        loadSampleFromFile (juce::File (path));
        return;
    }

    const auto rel = tree.getProperty (stateKeys::sampleRel).toString();
    if (rel.isNotEmpty() && folder != juce::File())
    {
        const auto file = folder.getChildFile (rel);
        if (file.existsAsFile())
            loadSampleFromFile (file);
    }
}
