#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/*  XML from outside the instrument (host states, preset files) is parsed here with expat, a
    parser built for hostile input, instead of JUCE's XmlDocument, which loops for ever on a
    processing instruction inside an element or a broken multi-byte sequence, and recurses once
    per nesting level. The result is the same XmlElement tree JUCE's parser gives for the
    documents the instrument writes; text content is dropped (no state or preset has any).

    Refused: anything not well-formed, text that is not valid in its declared encoding, a
    document type declaration (so no entities), processing instructions, nesting deeper than
    fileformats::maximumXmlDepth, and input larger than fileformats::maximumXmlBytes. Attributes named "base64:..." are
   left out: ValueTree would decode them trusting their size prefix, and the instrument never writes any.
*/
namespace outsidexml
{
std::unique_ptr<juce::XmlElement> parse (const void* text, size_t numBytes);

/** Reads and parses a file; nullptr when it cannot be read, is empty or too large. */
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

/** The document in a host state blob as AudioProcessor::copyXmlToBinary writes it: the magic
    number, a 32-bit text length, the text. */
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);
} // namespace outsidexml
