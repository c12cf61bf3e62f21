#include "OutsideXml.h"

#include <expat.h>

#include <limits>
#include <vector>

namespace outsidexml
{
namespace
{
    struct Builder
    {
        XML_Parser parser = nullptr;
        std::unique_ptr<juce::XmlElement> root;
        std::vector<juce::XmlElement*> open;
        bool refused = false;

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

            if ((int) builder.open.size() >= maximumDepth || (builder.open.empty() && builder.root != nullptr))
            {
                builder.refuse();
                return;
            }

            auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
            for (int i = 0; attributes[i] != nullptr; i += 2)
            {
                const auto attributeName = juce::String::fromUTF8 (attributes[i]);
                if (! attributeName.startsWith ("base64:"))
                    element->setAttribute (juce::Identifier (attributeName), juce::String::fromUTF8 (attributes[i + 1]));
            }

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

        static void XMLCALL refuseDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            from (userData).refuse();
        }

        static void XMLCALL refuseInstruction (void* userData, const XML_Char*, const XML_Char*)
        {
            from (userData).refuse();
        }
    };
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* text, size_t numBytes)
{
    if (text == nullptr || numBytes == 0 || numBytes > maximumBytes)
        return {};

    Builder builder;
    builder.parser = XML_ParserCreate (nullptr);
    if (builder.parser == nullptr)
        return {};

    XML_SetUserData (builder.parser, &builder);
    XML_SetElementHandler (builder.parser, Builder::startElement, Builder::endElement);
    XML_SetStartDoctypeDeclHandler (builder.parser, Builder::refuseDoctype);
    XML_SetProcessingInstructionHandler (builder.parser, Builder::refuseInstruction);

    static_assert (maximumBytes <= (size_t) std::numeric_limits<int>::max());
    const auto status = XML_Parse (builder.parser, static_cast<const char*> (text), (int) numBytes, XML_TRUE);
    XML_ParserFree (builder.parser);

    if (status != XML_STATUS_OK || builder.refused || ! builder.open.empty())
        return {};

    return std::move (builder.root);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    const auto size = file.getSize();
    if (size <= 0 || (juce::uint64) size > maximumBytes)
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};

    return parse (bytes.getData(), bytes.getSize());
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    // The same framing checks as AudioProcessor::getXmlFromBinary.
    constexpr juce::uint32 magic = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength <= 0)
        return {};

    return parse (juce::addBytesToPointer (data, 8), (size_t) juce::jmin (sizeInBytes - 8, declaredLength));
}
} // namespace outsidexml
