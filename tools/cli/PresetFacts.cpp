/*
 * Inspects a preset file without loading it into the instrument. Reading goes from cheap checks to
 * costly ones: file kind and size, nesting depth, guarded XML parsing, then the root tag, and only
 * then is a tree built. From that tree the sample is located by trying embedded data before files
 * on disk, and the parameters are compared with the processor's in both directions to report what
 * would be replaced or ignored. The processor is only read, and an unusable sample is reported as
 * a fact instead of an error.
 */
#include "PresetFacts.h"

#include "Parameters.h"
#include "state/FileFormats.h"
#include "state/OutsideXml.h"
#include "state/SampleDecoding.h"
#include "state/StateChecks.h"
#include "state/SampleKey.h"
#include "state/StateKeys.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <memory>

namespace presetfacts
{
namespace
{
    // A preset is two levels deep. The parser refuses deeper nesting too, but without saying
    // why; this tells the user.
    bool nestsTooDeeply (const juce::MemoryBlock& text)
    {
        // Scans the raw bytes once, without building anything. For <A><B/></A> the depth goes 1,
        // 2, back to 1 at the "/>", and 0 at the closing tag.
        const auto* c = static_cast<const char*> (text.getData());
        const auto size = text.getSize();
        int depth = 0;
        char quote = 0;
        bool inTag = false;

        for (size_t i = 0; i < size; ++i)
        {
            if (inTag)
            {
                // Inside a quoted attribute value, only the same quote character ends it, so a ">"
                // or the other kind of quote there does not end the tag.
                if (quote != 0)
                    quote = c[i] == quote ? 0 : quote;
                else if (c[i] == '"' || c[i] == '\'')
                    quote = c[i];
                else if (c[i] == '>')
                {
                    inTag = false;
                    if (i > 0 && c[i - 1] == '/')
                        --depth;
                }
            }
            else if (c[i] == '<' && i + 1 < size)
            {
                // A closing tag lowers the depth without setting inTag, so its ">" is passed over
                // as ordinary text. Declarations and comments, opening with "<?" or "<!", do not
                // count as a level.
                if (c[i + 1] == '/')
                    --depth;
                else if (c[i + 1] != '!' && c[i + 1] != '?')
                {
                    inTag = true;
                    // Stops at the first element past the limit, so the rest of the file is not
                    // scanned.
                    if (++depth > fileformats::maximumXmlDepth)
                        return true;
                }
            }
        }
        return false;
    }

    bool decodeEmbedded (const juce::String& text, bool enciphered, juce::MemoryBlock& bytes)
    {
        // On failure the block may already hold partial or altered data, so callers must use it
        // only after a true result.
        if (text.isEmpty() || ! statechecks::decodeBase64 (text, bytes, fileformats::maximumEmbeddedBytes))
            return false;

        if (enciphered)
        {
            // Decrypts in place. The plain data is shorter than the enciphered data because
            // padding is dropped, so the block is cut to the returned size; a negative size means
            // that decryption failed.
            const auto key = samplekey::sampleKey();
            const int plainSize =
                juce::BlowFish (key.data(), (int) key.size()).decrypt (bytes.getData(), bytes.getSize());
            if (plainSize < 0)
                return false;
            bytes.setSize ((size_t) plainSize);
        }
        return true;
    }

    bool readHeader (juce::AudioFormatReader* reader, SampleFacts& facts)
    {
        // Takes ownership at once, so the reader is deleted on every path; null is accepted and
        // counts as a failure. The facts are written only on success.
        std::unique_ptr<juce::AudioFormatReader> owned (reader);
        if (owned == nullptr || owned->sampleRate <= 0.0 || owned->numChannels == 0)
            return false;

        facts.channels = (int) owned->numChannels;
        facts.sampleRate = owned->sampleRate;
        facts.length = owned->lengthInSamples;
        return true;
    }

    bool describeFile (const juce::File& file, SampleFacts& facts)
    {
        // Through the instrument's own checks: opening a reader already decodes an MP3's
        // first frames.
        facts.file = file;
        // File and name are set before the open is tried, so a file that cannot be read is still
        // reported with both. The reason for a failure is dropped, as the caller needs only yes or
        // no.
        facts.name = file.getFileNameWithoutExtension();
        auto result = juce::Result::ok();
        return readHeader (sampledecoding::openCheckedReader (file, result).release(), facts);
    }
} // namespace

juce::Result readPresetTree (const juce::File& file, juce::ValueTree& tree)
{
    // Tested first, since existsAsFile is false for a folder too and would give the misleading "no
    // such file".
    if (file.isDirectory())
        return juce::Result::fail ("it is a folder, not a file");
    if (! file.existsAsFile())
        return juce::Result::fail ("no such file");
    // The size is checked before loading, so an oversized file never gets into memory.
    if (file.getSize() > fileformats::maximumInspectedPresetBytes)
        return juce::Result::fail ("too large for a preset (" + juce::File::descriptionOfSizeInBytes (file.getSize())
                                   + ")");

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return juce::Result::fail ("cannot be read");
    if (nestsTooDeeply (bytes))
        return juce::Result::fail ("not a Kettlewax preset (its elements nest more than "
                                   + juce::String (fileformats::maximumXmlDepth) + " deep)");

    // The instrument's own guarded parser: a preset handed to the tool is as hostile as one
    // dropped on the editor.
    const auto xml = outsidexml::parse (bytes.getData(), bytes.getSize());
    if (xml == nullptr)
        return juce::Result::fail (
            "not an XML file, or one holding what no preset holds (a processing instruction, a document type, text in a broken encoding)");

    // Checked on the XML, because fromXml would build a tree from other root elements as well.
    if (! xml->hasTagName (statekeys::root))
        return juce::Result::fail ("not a Kettlewax preset (its root element is <" + xml->getTagName() + ">, not <"
                                   + statekeys::root.toString() + ">)");

    tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return juce::Result::fail ("not a Kettlewax preset");
    return juce::Result::ok();
}

SampleFacts describeSample (const juce::ValueTree& tree, const juce::File& presetFolder)
{
    SampleFacts facts;

    // The enciphered property is tried first, then the plain one. One that is absent, does not
    // decode or is not readable FLAC falls through to the next source.
    for (const auto& [key, enciphered] : { std::pair<const juce::Identifier*, bool> { &statekeys::sampleDataEnc, true },
                                           { &statekeys::sampleData, false } })
    {
        juce::MemoryBlock bytes;
        if (! decodeEmbedded (tree.getProperty (*key).toString(), enciphered, bytes))
            continue;

        SampleFacts embedded;
        // The stream refers to bytes without copying them. That holds because readHeader destroys
        // the reader, and the stream with it, before bytes is moved into the result below.
        auto stream = std::make_unique<juce::MemoryInputStream> (bytes, false);
        if (readHeader (juce::FlacAudioFormat().createReaderFor (stream.release(), true), embedded))
        {
            embedded.source = "embedded";
            embedded.name = tree.getProperty (statekeys::sampleDataName, "sample").toString();
            embedded.flac = std::move (bytes);
            return embedded;
        }
    }

    const auto path = tree.getProperty (statekeys::samplePath).toString();
    // The absolute path test comes before juce::File is built from the text, as that constructor
    // expects a full path. Once the file exists the search ends here: if it cannot be read, the
    // source is "missing" and the relative path is not tried.
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile())
    {
        facts.source = describeFile (juce::File (path), facts) ? "file" : "missing";
        return facts;
    }

    const auto rel = tree.getProperty (statekeys::sampleRel).toString();
    if (rel.isNotEmpty() && presetFolder.getChildFile (rel).existsAsFile())
    {
        facts.source = describeFile (presetFolder.getChildFile (rel), facts) ? "samplesFolder" : "missing";
        return facts;
    }

    // "missing" means that the preset names a sample that was not found, "none" that it names no
    // file at all.
    facts.source = path.isNotEmpty() || rel.isNotEmpty() ? "missing" : "none";
    // The stored path may not be valid on this system, hence the unchecked construction. A
    // relative "Samples/Kick.wav" gives "Kick".
    facts.name = path.isNotEmpty()
                     ? juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension()
                     : rel.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
    return facts;
}

juce::StringArray parameterWarnings (const juce::ValueTree& tree, const juce::AudioProcessor& processor)
{
    juce::StringArray warnings;
    constexpr int longestName = 1024, listedUnknown = 10;
    int unknown = 0;

    for (const auto& child : tree)
    {
        // Children without an ID are not parameter entries and raise no warning.
        if (! child.hasProperty (statekeys::id))
            continue;

        const auto id = child.getProperty (statekeys::id).toString();
        bool known = false;
        for (auto* base : processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
                parameter != nullptr && parameter->paramID == id)
                known = true;

        // Counting goes on after the listing stops: 12 unknown entries give ten lines and then
        // "and 2 more".
        if (! known && ++unknown <= listedUnknown)
            warnings.add ("unknown parameter '" + id.substring (0, 64) + "' ignored");
    }

    // A hostile file may hold a million of them; the terminal gets a count past the first few.
    if (unknown > listedUnknown)
        warnings.add ("and " + juce::String (unknown - listedUnknown) + " more unknown parameters ignored");

    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;

        const auto name = parameter->getName (longestName) + " (" + parameter->paramID + ")";
        // Finds the first child with this ID, so a later duplicate is not looked at.
        const auto child = tree.getChildWithProperty (statekeys::id, parameter->paramID);
        const auto& range = parameter->getNormalisableRange();
        // Formats a plain value by way of its normalised form, so warnings show it with the unit a
        // host displays.
        const auto used = [parameter, &range] (float plain)
        { return parameter->getText (range.convertTo0to1 (plain), longestName).trim(); };

        if (! child.isValid() || ! child.hasProperty (statekeys::value))
        {
            // Pitch Bend is the wheel's position, which presets never store.
            if (parameter->paramID == ParamIDs::pbend && ! child.isValid())
                continue;
            // getDefaultValue is normalised, while the formatter takes plain values, hence the
            // conversion.
            warnings.add ("no value for " + name + ": its default "
                          + used (range.convertFrom0to1 (parameter->getDefaultValue())) + " used");
            continue;
        }

        const auto& stored = child.getProperty (statekeys::value);
        const auto text = stored.toString().trim();
        // Looks only at the first character, so "12abc" goes on to the numeric check below while
        // "abc" is reported here. Values stored as real numbers skip this test.
        if (stored.isString() && ! (text.isNotEmpty() && juce::String ("0123456789+-.").containsChar (text[0])))
        {
            // The instrument reads no number at all as 0.
            warnings.add (name + " value '" + text.substring (0, 64)
                          + "' is not a number: " + used (statechecks::parameterValue (*parameter, stored)) + " used");
            continue;
        }

        const double number = statechecks::readNumber (stored);
        // The finite test is needed on its own, since NaN compares false against both ends. Values
        // exactly on an end are accepted.
        if (! std::isfinite (number) || number < (double) range.start || number > (double) range.end)
            warnings.add (name + " value '" + stored.toString().substring (0, 64) + "' is outside "
                          + parameter->getText (0.0f, longestName).trim() + " to "
                          + parameter->getText (1.0f, longestName).trim() + ": "
                          + used (statechecks::parameterValue (*parameter, stored)) + " used");
    }

    return warnings;
}

void addTo (juce::DynamicObject& object, const SampleFacts& facts)
{
    object.setProperty ("source", facts.source);
    object.setProperty ("embedded", facts.embedded());
    object.setProperty ("name", facts.name);
    // Without a file, as with embedded data, the path becomes a JSON null instead of an empty
    // string.
    object.setProperty ("path", facts.file == juce::File() ? juce::var() : juce::var (facts.file.getFullPathName()));
    object.setProperty ("channels", facts.channels);
    object.setProperty ("sampleRate", facts.sampleRate);
    object.setProperty ("length", facts.length);
    object.setProperty ("seconds", facts.seconds());
}
} // namespace presetfacts
