#include "HostState.h"
#include "ContentFolders.h"
#include "FileFormats.h"
#include "OutsideXml.h"
#include "SampleKey.h"
#include "StateChecks.h"
#include "StateKeys.h"
#include "Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace
{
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

// The attributes a save writes, in the order it writes them (the sample's two last). A restore
// takes them all off the live tree, so a restored sound saves to exactly the bytes it came from.
const juce::Identifier* const savedAttributes[] { &statekeys::presetName,     &statekeys::samplePath,
                                                  &statekeys::guiScale,       &statekeys::presetFile,
                                                  &statekeys::skin,           &statekeys::quality,
                                                  &statekeys::sampleDataEnc,  &statekeys::sampleDataName,
                                                  &statekeys::sampleSemitones };

// A loaded file plays an octave up from its recorded speed and states have always restored
// embedded data so; only another transposition (the built-in tone's) needs saying.
constexpr int loadedFileSemitones = 12;

void setEmbeddedSample (juce::ValueTree& tree, const juce::String& text, const juce::String& name, int semitones)
{
    tree.setProperty (statekeys::sampleDataEnc, text, nullptr);
    tree.setProperty (statekeys::sampleDataName, name, nullptr);
    if (semitones != loadedFileSemitones)
        tree.setProperty (statekeys::sampleSemitones, semitones, nullptr);
}

EmbeddedPitch storedPitch (const juce::ValueTree& tree)
{
    if (! tree.hasProperty (statekeys::sampleSemitones))
        return EmbeddedPitch::unstated;

    const auto text = tree.getProperty (statekeys::sampleSemitones).toString().trim();
    return text == "0"    ? EmbeddedPitch::builtInTone
           : text == "12" ? EmbeddedPitch::loadedFile
                          : EmbeddedPitch::unstated;
}

// The sample's text is JUCE base 64: letters, digits, '.' and '+', none of which XML escapes.
// Checked byte by byte on every save, so it must be cheap next to copying the text.
bool needsNoEscaping (const char* text, size_t numBytes) noexcept
{
    // Written so the compiler can test many bytes at once: no branch, no early exit.
    unsigned char escaped = 0;
    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = (unsigned char) text[i];
        const bool letter = (unsigned char) ((c | 0x20) - 'a') < 26;
        const bool digit = (unsigned char) (c - '0') < 10;
        escaped |= (unsigned char) ! (letter || digit || c == '.' || c == '+');
    }

    return escaped == 0;
}

/** Exactly the bytes copyXmlToBinary writes for the tree's XML, made without passing the
    sample's text (most of the state) through the XML writer one character at a time: the
    rest is written with an empty sample attribute, and the text is copied into its place.
    The tree comes back as it went in. */
void writeStateBlob (juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    const auto sampleText = tree.getProperty (statekeys::sampleDataEnc).toString();
    const auto sampleBytes = std::strlen (sampleText.toRawUTF8());
    const bool splice = sampleBytes > 0 && needsNoEscaping (sampleText.toRawUTF8(), sampleBytes);

    if (splice)
        tree.setProperty (statekeys::sampleDataEnc, juce::String(), nullptr);

    auto xml = tree.createXml();
    if (xml == nullptr)
        return;

    if (! splice)
    {
        juce::AudioProcessor::copyXmlToBinary (*xml, dest);
        return;
    }

    juce::MemoryOutputStream rest;
    xml->writeTo (rest, juce::XmlElement::TextFormat().singleLine());

    // Attribute values have their quotes escaped, so only the attribute itself matches.
    const std::string_view written (static_cast<const char*> (rest.getData()), rest.getDataSize());
    static const std::string marker = " " + statekeys::sampleDataEnc.toString().toStdString() + "=\"\"";
    const auto at = written.find (marker);
    tree.setProperty (statekeys::sampleDataEnc, sampleText, nullptr);
    if (at == std::string_view::npos)
    {
        if (auto full = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*full, dest);
        return;
    }

    const auto insertAt = at + marker.size() - 1;
    const auto textLength = written.size() + sampleBytes;

    // Magic number and text length, little-endian, then the text and a terminating zero.
    const juce::uint32 header[2] { juce::ByteOrder::swapIfBigEndian (fileformats::stateBlobMagic),
                                   juce::ByteOrder::swapIfBigEndian ((juce::uint32) textLength) };

    dest.setSize (sizeof (header) + textLength + 1, false);
    auto* out = static_cast<char*> (dest.getData());
    std::memcpy (out, header, sizeof (header));
    out += sizeof (header);
    std::memcpy (out, written.data(), insertAt);
    std::memcpy (out + insertAt, sampleText.toRawUTF8(), sampleBytes);
    std::memcpy (out + insertAt + sampleBytes, written.data() + insertAt, written.size() - insertAt);
    out[textLength] = 0;
}

bool encodeFlac (const juce::AudioBuffer<float>& source, int numSamples, double rate, juce::MemoryBlock& dest)
{
    juce::FlacAudioFormat flac;
    if (! flac.getPossibleBitDepths().contains (fileformats::embeddedFlacBitDepth))
        return false;

    auto stream = std::make_unique<juce::MemoryOutputStream> (dest, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(),
                                                                           rate,
                                                                           (unsigned int) source.getNumChannels(),
                                                                           fileformats::embeddedFlacBitDepth,
                                                                           {},
                                                                           fileformats::embeddedFlacQuality));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    const bool written = writer->writeFromAudioSampleBuffer (source, 0, numSamples);
    writer.reset(); // finishes the stream into dest
    return written;
}
} // namespace

//==============================================================================
HostState::HostState (juce::AudioProcessorValueTreeState& parameterTree,
                      SampleAccess sampleAccess,
                      std::atomic<bool>& modifiedFlag)
    : presetModified (modifiedFlag), parameters (parameterTree), samples (std::move (sampleAccess))
{
    jassert (samples.current && samples.generation && samples.loadFromMemory && samples.loadFromFile && samples.path
             && samples.setPath);
}

#define KETTLEWAX_GUARDED_STRING(Getter, Setter, member) \
    juce::String HostState::Getter() const               \
    {                                                    \
        const juce::ScopedLock sl (textLock);            \
        return member;                                   \
    }                                                    \
    void HostState::Setter (const juce::String& value)   \
    {                                                    \
        const juce::ScopedLock sl (textLock);            \
        member = value;                                  \
    }

KETTLEWAX_GUARDED_STRING (getPresetName, setPresetName, presetName)
KETTLEWAX_GUARDED_STRING (getPresetFile, setPresetFile, presetFile)
KETTLEWAX_GUARDED_STRING (getSkin, setSkin, skin)

#undef KETTLEWAX_GUARDED_STRING

size_t HostState::cachedEncodingBytes() const
{
    const juce::ScopedLock cacheLock (stateCacheLock);
    return encodedSampleCache.getNumBytesAsUTF8() + flacCache.getSize();
}

//==============================================================================
void HostState::keepParametersMissingFrom (juce::ValueTree& tree) const
{
    // replaceState gives a parameter without a child in the new tree its default value; a
    // state from a build that lacked the parameter should leave it as it is instead.
    for (auto* base : parameters.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr || tree.getChildWithProperty (statekeys::id, parameter->paramID).isValid())
            continue;

        juce::ValueTree child (statekeys::parameter);
        child.setProperty (statekeys::id, parameter->paramID, nullptr);
        child.setProperty (statekeys::value,
                           (double) parameters.getRawParameterValue (parameter->paramID)->load(),
                           nullptr);
        tree.appendChild (child, nullptr);
    }
}

void HostState::orderParametersAsDeclared (juce::ValueTree& tree)
{
    // Every save sorts, so each child's position is looked up once, not at every comparison.
    const auto& table = parameterTable();
    auto position = [&table] (const juce::ValueTree& child)
    {
        const auto id = child.getProperty (statekeys::id).toString();
        for (size_t i = 0; i < table.size(); ++i)
            if (id == table[i].id)
                return (int) i;

        return (int) table.size(); // unknown children keep their order after the known ones
    };

    std::vector<std::pair<int, juce::ValueTree>> children;
    children.reserve ((size_t) tree.getNumChildren());
    for (const auto& child : tree)
        children.emplace_back (position (child), child);

    std::stable_sort (children.begin(),
                      children.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });

    for (int i = 0; i < (int) children.size(); ++i)
    {
        const int current = tree.indexOf (children[(size_t) i].second);
        if (current != i)
            tree.moveChild (current, i, nullptr);
    }
}

float HostState::snapGuiScale (float requested) noexcept
{
    float best = 1.0f;
    for (float candidate : { 0.5f, 1.0f, 2.0f, 3.0f })
        if (std::abs (best - requested) > std::abs (candidate - requested))
            best = candidate;

    return best;
}

void HostState::save (juce::MemoryBlock& destData)
{
    auto tree = parameters.copyState();
    orderParametersAsDeclared (tree);

    for (auto* key : savedAttributes)
        tree.removeProperty (*key, nullptr);

    tree.setProperty (statekeys::presetName, getPresetName(), nullptr);
    tree.setProperty (statekeys::samplePath, getSamplePath(), nullptr);
    tree.setProperty (statekeys::guiScale, (double) guiScale.load(), nullptr);
    tree.setProperty (statekeys::presetFile, getPresetFile(), nullptr);
    tree.setProperty (statekeys::skin, getSkin(), nullptr);
    writeQuality (tree);

    embedSampleInTree (tree);
    writeStateBlob (tree, destData);
}

void HostState::restore (const void* data, int sizeInBytes)
{
    // Whatever the host's project file holds arrives here: every value is checked before use,
    // and nothing that goes wrong may leave this function and take the host down with it.
    try
    {
        const auto xml = outsidexml::parseStateBlob (data, sizeInBytes);
        if (xml == nullptr)
            return;

        const auto tree = juce::ValueTree::fromXml (*xml);
        if (! tree.isValid())
            return;

        auto forParameters = tree.createCopy();
        for (auto* key : { &statekeys::sampleData, &statekeys::sampleRel })
            forParameters.removeProperty (*key, nullptr);
        for (auto* key : savedAttributes)
            forParameters.removeProperty (*key, nullptr);

        statechecks::sanitiseParameterValues (forParameters, parameters.processor.getParameters());
        keepParametersMissingFrom (forParameters);
        parameters.replaceState (forParameters);

        setPresetName (statechecks::boundedText (tree, statekeys::presetName, fileformats::maximumNameLength, "init"));

        const double scale = tree.hasProperty (statekeys::guiScale)
                                 ? statechecks::readNumber (tree.getProperty (statekeys::guiScale))
                                 : 1.0;
        guiScale.store (snapGuiScale (std::isfinite (scale) ? (float) juce::jlimit (-10.0, 10.0, scale) : 1.0f));

        restoreQuality (tree);
        restoreSampleFromTree (tree, {});
        prepareSampleForQuality();

        setSkin (statechecks::plainSkinName (
            statechecks::boundedText (tree, statekeys::skin, fileformats::maximumNameLength)));
        ++skinVersion;

        // The save icon overwrites this file without asking: only a preset file may be named.
        setPresetFile (statechecks::presetFilePath (
            statechecks::boundedText (tree, statekeys::presetFile, fileformats::maximumPathLength)));
        presetModified.store (false);
    }
    catch (...)
    {
    }
}

void HostState::writeQuality (juce::ValueTree& tree) const
{
    tree.removeProperty (statekeys::quality, nullptr);
    if (samples.quality != nullptr && samples.quality->load() == (int) dsp::ReadQuality::high)
        tree.setProperty (statekeys::quality, statekeys::highQuality, nullptr);
}

void HostState::restoreQuality (const juce::ValueTree& tree)
{
    const bool high = tree.getProperty (statekeys::quality).toString() == statekeys::highQuality;
    if (samples.quality != nullptr)
        samples.quality->store ((int) (high ? dsp::ReadQuality::high : dsp::ReadQuality::linear));
}

void HostState::prepareSampleForQuality()
{
    if (samples.prepareForQuality)
        samples.prepareForQuality();
}

//==============================================================================
void HostState::embedSampleInTree (juce::ValueTree& tree)
{
    for (auto* key : { &statekeys::sampleData,
                       &statekeys::sampleDataEnc,
                       &statekeys::sampleDataName,
                       &statekeys::sampleSemitones,
                       &statekeys::sampleRel })
        tree.removeProperty (*key, nullptr);

    const juce::ScopedLock cacheLock (stateCacheLock);

    // Hosts save often; once the current sample is encoded, saving costs nothing and leaves
    // the audio thread's lock alone.
    if (encodedCacheGeneration == samples.generation() && encodedSampleCache.isNotEmpty())
    {
        setEmbeddedSample (tree, encodedSampleCache, encodedSampleName, encodedSampleSemitones);
        return;
    }

    // A reference of our own: the record never changes, so it is encoded with no lock held, and
    // an install meanwhile only means this save still stores the sample that was current.
    const auto sample = samples.current();
    const double rate = sample->sourceSampleRate;
    const int generation = sample->generation;
    const int playable = sample->playableLength();
    if (playable < 1 || (double) playable > fileformats::maximumEmbeddedSeconds * rate)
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

    // The text is all that later saves need: the FLAC bytes are enciphered in place and let go,
    // so a cached sample costs one copy of its text.
    makeCipher().encrypt (flacCache);
    encodedSampleCache = flacCache.toBase64Encoding();
    flacCache.reset();
    encodedSampleName = sample->name;
    encodedSampleSemitones = sample->semitoneOffset;
    encodedCacheGeneration = generation;

    setEmbeddedSample (tree, encodedSampleCache, encodedSampleName, encodedSampleSemitones);
}

void HostState::restoreSampleFromTree (const juce::ValueTree& tree, const juce::File& folder)
{
    const auto storedPath = statechecks::boundedText (tree, statekeys::samplePath, fileformats::maximumPathLength);

    auto installEmbedded = [this, &tree, &storedPath] (const juce::Identifier& key, bool enciphered)
    {
        if (! tree.hasProperty (key))
            return false;

        juce::MemoryBlock bytes;
        if (! statechecks::decodeBase64 (tree.getProperty (key).toString(), bytes, fileformats::maximumEmbeddedBytes))
            return false;

        if (enciphered && ! decipher (bytes))
            return false;

        const auto name =
            statechecks::boundedText (tree, statekeys::sampleDataName, fileformats::maximumNameLength, "sample");
        const int generationBefore = samples.generation();
        const auto pitch = storedPitch (tree);
        if (! samples.loadFromMemory (bytes, name, pitch))
            return false;

        // The sample now playing is exactly what this data decodes to, so later saves write
        // the data back as it came instead of encoding the analysed sample again (which would
        // differ in the last bits, and take time). Only when no other install came between.
        const juce::ScopedLock cacheLock (stateCacheLock);
        const int installed = samples.generation();
        if (installed == generationBefore + 1)
        {
            if (enciphered)
            {
                encodedSampleCache = tree.getProperty (key).toString();
                encodedSampleName = name;
                encodedSampleSemitones = pitch == EmbeddedPitch::builtInTone  ? 0
                                         : pitch == EmbeddedPitch::loadedFile ? loadedFileSemitones
                                                                              : samples.current()->semitoneOffset;
                encodedCacheGeneration = installed;
            }
            else
            {
                flacCache = std::move (bytes);
                flacCacheGeneration = installed;
            }
        }

        samples.setPath (storedPath);
        return true;
    };

    if (installEmbedded (statekeys::sampleDataEnc, true) || installEmbedded (statekeys::sampleData, false))
        return;

    if (storedPath.isNotEmpty() && juce::File::isAbsolutePath (storedPath) && juce::File (storedPath).existsAsFile())
    {
        // A file that is there but will not decode ends the search: its name is what the
        // user chose, a stale copy under sampleRel would be a surprise.
        samples.loadFromFile (juce::File (storedPath));
        return;
    }

    // Only inside the preset's own folder: a preset passed around must not reach elsewhere.
    const auto rel = statechecks::boundedText (tree, statekeys::sampleRel, fileformats::maximumPathLength);
    if (rel.isNotEmpty() && folder != juce::File() && hasReadableName (folder))
    {
        const auto file = folder.getChildFile (rel);
        if (file.isAChildOf (folder) && file.existsAsFile())
            samples.loadFromFile (file);
    }
}
