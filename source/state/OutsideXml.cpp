/*
 * Turns XML text from files and host state blobs into a juce::XmlElement tree, with expat doing
 * the parsing. The two outer entry points only bound or unwrap their input and pass the text to
 * parse, which first replaces character references expat would reject, then runs expat over the
 * whole text in one call. Expat's callbacks build the tree through a Builder, which also records
 * whether the document was refused. The result is a complete tree or null, never a partial one;
 * text between tags is dropped because no handler collects it.
 */
#include "OutsideXml.h"
#include "FileFormats.h"

#include <expat.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace outsidexml
{
namespace
{
    struct Builder
    {
        XML_Parser parser = nullptr;
        std::unique_ptr<juce::XmlElement> root;
        // The path from the root to the element being read, innermost last. These pointers own
        // nothing: the elements belong to root.
        std::vector<juce::XmlElement*> open;
        bool refused = false;

        // The stop is final, so XML_Parse reports an error. Expat may still deliver a few
        // callbacks afterwards, such as the end of an empty element, which is why the handlers
        // must tolerate being called after a refusal.
        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        static Builder& from (void* userData) { return *static_cast<Builder*> (userData); }

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& builder = from (userData);
            if (builder.refused)
                return;

            if ((int) builder.open.size() >= fileformats::maximumXmlDepth
                || (builder.open.empty() && builder.root != nullptr))
            {
                builder.refuse();
                return;
            }

            auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
            // Expat passes names and values alternately, ending with a null name.
            for (int i = 0; attributes[i] != nullptr; i += 2)
            {
                const auto attributeName = juce::String::fromUTF8 (attributes[i]);
                // ValueTree::fromXml decodes attributes with this prefix into binary data; without
                // them, restored properties are plain text.
                if (! attributeName.startsWith ("base64:"))
                    element->setAttribute (juce::Identifier (attributeName),
                                           juce::String::fromUTF8 (attributes[i + 1]));
            }

            // Taken before ownership moves into root or the parent, since the pointer is still
            // needed for the open path.
            auto* raw = element.get();
            if (builder.open.empty())
                builder.root = std::move (element);
            else
                builder.open.back()->addChildElement (element.release());

            builder.open.push_back (raw);
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& builder = from (userData);
            if (! builder.open.empty())
                builder.open.pop_back();
        }

        // Called before the internal subset is read, so a document cannot declare entities of its
        // own to be expanded.
        static void XMLCALL refuseDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            from (userData).refuse();
        }

        static void XMLCALL refuseInstruction (void* userData, const XML_Char*, const XML_Char*)
        {
            from (userData).refuse();
        }
    };
    bool isXmlChar (juce::uint64 c) noexcept
    {
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
               || (c >= 0x10000 && c <= 0x10ffff);
    }

    /** JUCE writes every character it thinks unsafe as a numeric reference, control characters
        included, which XML (and so expat) does not allow: a name or path holding one would make
        the whole state unreadable. Such references become U+FFFD; returns false when there are
        none and the text can be parsed as it is. */
    bool replaceIllegalCharacterReferences (const char* text, size_t numBytes, std::string& replaced)
    {
        bool found = false;
        // Index of the first input byte not yet copied to the output.
        size_t copied = 0;

        for (size_t i = 0; i + 3 < numBytes; ++i)
        {
            if (text[i] != '&' || text[i + 1] != '#')
                continue;

            const bool hex = text[i + 2] == 'x';
            size_t j = i + (hex ? 3 : 2);
            juce::uint64 value = 0;
            int digits = 0;
            // Twelve digits, even hexadecimal, fit easily in 64 bits. A longer reference does not
            // end in ';' here and is left for expat to judge.
            for (; j < numBytes && digits < 12; ++j, ++digits)
            {
                const char c = text[j];
                const int digit = (c >= '0' && c <= '9')          ? c - '0'
                                  : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                                  : (hex && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                                  : -1;
                if (digit < 0)
                    break;
                value = value * (hex ? 16u : 10u) + (juce::uint64) digit;
            }

            // For example, "&#x1F;" gives 31 and is replaced, while "&#10;" gives a line feed and
            // stays.
            if (digits == 0 || j >= numBytes || text[j] != ';' || isXmlChar (value))
                continue;

            if (! found)
                replaced.reserve (numBytes + 16);
            found = true;
            replaced.append (text + copied, i - copied);
            // Eight bytes for a reference of at least four ("&#0;"), hence the doubling parse
            // allows for.
            replaced.append ("&#xFFFD;");
            copied = j + 1;
            i = j;
        }

        if (found)
            replaced.append (text + copied, numBytes - copied);
        return found;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* text, size_t numBytes)
{
    if (text == nullptr || numBytes == 0 || numBytes > fileformats::maximumXmlBytes)
        return {};

    Builder builder;
    builder.parser = XML_ParserCreate (nullptr);
    if (builder.parser == nullptr)
        return {};

    XML_SetUserData (builder.parser, &builder);
    XML_SetElementHandler (builder.parser, Builder::startElement, Builder::endElement);
    XML_SetStartDoctypeDeclHandler (builder.parser, Builder::refuseDoctype);
    XML_SetProcessingInstructionHandler (builder.parser, Builder::refuseInstruction);

    std::string replaced;
    const char* bytes = static_cast<const char*> (text);
    if (replaceIllegalCharacterReferences (bytes, numBytes, replaced))
    {
        bytes = replaced.data();
        numBytes = replaced.size();
    }

    // The replacements at most double the text.
    static_assert (2 * fileformats::maximumXmlBytes <= (size_t) std::numeric_limits<int>::max());
    const auto status = XML_Parse (builder.parser, bytes, (int) numBytes, XML_TRUE);
    // Builder does not free the parser, so this comes before the result is judged.
    XML_ParserFree (builder.parser);

    if (status != XML_STATUS_OK || builder.refused || ! builder.open.empty())
        return {};

    return std::move (builder.root);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    // Checked before loading, so an oversized file is never read into memory.
    const auto size = file.getSize();
    if (size <= 0 || (juce::uint64) size > fileformats::maximumXmlBytes)
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};

    return parse (bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    // The same framing checks as AudioProcessor::getXmlFromBinary.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != fileformats::stateBlobMagic)
        return {};

    // A length above the int range turns negative here and is refused below.
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength <= 0)
        return {};

    // Like JUCE's reader, the text ends at its first zero byte: some writers count the
    // terminating zero in the declared length.
    const auto* text = static_cast<const char*> (juce::addBytesToPointer (data, 8));
    // The declared length may overstate the data: 108 bytes declaring 500 yield 100 bytes of text.
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, declaredLength);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, available));
    return parse (text, end != nullptr ? (size_t) (end - text) : available);
}
} // namespace outsidexml
