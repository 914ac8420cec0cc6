// The layouts are JUCE 7.0.5's hosting (juce_VST3PluginFormat.cpp, juce_LV2PluginFormat.cpp with lilv's Turtle) around
// JUCE's VST3 wrapper (juce_VST3_Wrapper.cpp) and the plug-in's own LV2. Anything else is refused, not guessed at.
#include "HostedStateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <string>
#include <string_view>

namespace
{
    // AudioProcessor::copyXmlToBinary, which JUCE's VST3 hosting uses: this number and the text's length in bytes,
    // both little-endian, then the text and a zero byte.
    constexpr juce::uint32 xmlBlockMagic = 0x21324356;
    constexpr size_t xmlHeaderBytes = 8;

    // JUCE's VST3 wrapper follows the plug-in's block with eight zero bytes, its private data, the length of that
    // data in eight bytes, and this name; its setState cuts all of that off before the plug-in sees the block.
    constexpr std::string_view privateDataName = "JUCEPrivateData";
    constexpr size_t privateDataFrameBytes = 2 * sizeof (juce::int64) + privateDataName.size();

    // MemoryBlock::toBase64Encoding's alphabet and the length and dot it starts with: none of these needs escaping
    // in XML or Turtle, so the text stands in the host's block exactly as JUCE encoded it.
    bool isJuceBase64 (std::string_view text)
    {
        return ! text.empty()
               && text.find_first_not_of ("0123456789.+ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                      == std::string_view::npos;
    }

    std::optional<juce::MemoryBlock> decode (std::string_view text)
    {
        juce::MemoryBlock decoded;
        if (! isJuceBase64 (text) || ! decoded.fromBase64Encoding (juce::String (text.data(), text.size())))
            return std::nullopt;
        return decoded;
    }

    // The plug-in's LV2 saves its block under its URI with this appended (src/lv2/LV2Plugin.h).
    constexpr std::string_view lv2StateKeySuffix = "#state";
    constexpr std::string_view base64BinaryType = "^^xsd:base64Binary";
    constexpr std::string_view standardBase64Characters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\n";
    constexpr int lilvLineLength = 76;

    // A block as lilv's Turtle writer puts it: base 64 in lines, in triple quotes when it takes more than one.
    juce::String asLilvWritesIt (const juce::MemoryBlock& block)
    {
        const auto encoded = juce::Base64::toBase64 (block.getData(), block.getSize());
        juce::StringArray lines;
        for (int i = 0; i < encoded.length(); i += lilvLineLength)
            lines.add (encoded.substring (i, i + lilvLineLength));
        const juce::String quotes (lines.size() > 1 ? "\"\"\"" : "\"");
        return quotes + lines.joinIntoString ("\n") + quotes;
    }

    // Where needle occurs in text, if it occurs exactly once.
    std::optional<size_t> findOnce (std::string_view text, std::string_view needle)
    {
        const auto at = text.find (needle);
        if (at == std::string_view::npos || text.find (needle, at + 1) != std::string_view::npos)
            return std::nullopt;
        return at;
    }

    juce::MemoryBlock slice (std::string_view bytes, size_t start, size_t end)
    {
        return { bytes.data() + start, end - start };
    }
}

HostedStateBlock::HostedStateBlock (Format formatFound, juce::MemoryBlock beforeBlock, juce::MemoryBlock block,
                                    juce::MemoryBlock tail, juce::MemoryBlock afterBlock)
    : format (formatFound), before (std::move (beforeBlock)), pluginState (std::move (block)),
      wrapperTail (std::move (tail)), after (std::move (afterBlock))
{
}

std::optional<HostedStateBlock> HostedStateBlock::find (Format format, const juce::MemoryBlock& hostState,
                                                        const juce::String& pluginUri, juce::String& error)
{
    return format == Format::vst3 ? findInVST3 (hostState, error) : findInLV2 (hostState, pluginUri, error);
}

std::optional<HostedStateBlock> HostedStateBlock::findInVST3 (const juce::MemoryBlock& hostState, juce::String& error)
{
    const std::string_view bytes (static_cast<const char*> (hostState.getData()), hostState.getSize());

    if (bytes.size() <= xmlHeaderBytes + 1 || juce::ByteOrder::littleEndianInt (bytes.data()) != xmlBlockMagic
        || juce::ByteOrder::littleEndianInt (bytes.data() + 4) != bytes.size() - xmlHeaderBytes - 1
        || bytes.back() != 0)
    {
        error = "the VST3 host state is not one XML block as JUCE's hosting writes it";
        return std::nullopt;
    }

    // The parser says what the component's text is; the search then finds those very bytes, so that a second
    // element or an unusual spelling of the tags is refused instead of half-replaced.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* element = xml != nullptr && xml->hasTagName ("VST3PluginState") ? xml->getChildByName ("IComponent")
                                                                                : nullptr;
    const auto encoded = element != nullptr ? element->getAllSubText().toStdString() : std::string();
    const auto text = bytes.substr (xmlHeaderBytes, bytes.size() - xmlHeaderBytes - 1);
    const auto elementAt = findOnce (text, "<IComponent>" + encoded + "</IComponent>");
    auto componentState = decode (encoded);

    if (! elementAt.has_value() || ! componentState.has_value())
    {
        error = "the VST3 host state holds no single IComponent element with JUCE's base-64 text";
        return std::nullopt;
    }

    const auto start = xmlHeaderBytes + *elementAt + std::strlen ("<IComponent>");
    const auto end = start + encoded.size();

    // Without JUCE's private data at its end the wrapper hands the plug-in the whole component state.
    const std::string_view component (static_cast<const char*> (componentState->getData()), componentState->getSize());
    auto pluginBytes = component.size();

    if (component.size() >= privateDataFrameBytes
        && component.substr (component.size() - privateDataName.size()) == privateDataName)
    {
        const auto privateBytes = (juce::uint64) juce::ByteOrder::littleEndianInt64 (
            component.data() + component.size() - privateDataName.size() - sizeof (juce::int64));

        if (privateBytes > component.size() - privateDataFrameBytes)
        {
            error = "JUCE's private data in the VST3 component state claims more bytes than there are";
            return std::nullopt;
        }

        pluginBytes = component.size() - privateDataFrameBytes - (size_t) privateBytes;
    }

    return HostedStateBlock (Format::vst3, slice (bytes, 0, start), slice (component, 0, pluginBytes),
                             slice (component, pluginBytes, component.size()), slice (bytes, end, bytes.size()));
}

std::optional<HostedStateBlock> HostedStateBlock::findInLV2 (const juce::MemoryBlock& hostState,
                                                             const juce::String& pluginUri, juce::String& error)
{
    const std::string_view bytes (static_cast<const char*> (hostState.getData()), hostState.getSize());

    // lilv writes the state as Turtle: the plug-in's block, an atom:Chunk under "<URI>#state", as an xsd:base64Binary
    // literal in the standard alphabet, in lines of 76 characters and then between triple quotes.
    const auto predicate = findOnce (bytes, "<" + pluginUri.toStdString() + std::string (lv2StateKeySuffix) + ">");
    if (! predicate.has_value())
    {
        error = "the LV2 host state names the plug-in's state property not exactly once";
        return std::nullopt;
    }

    const auto open = bytes.find_first_not_of (" \t\r\n", bytes.find ('>', *predicate) + 1);
    const auto quotes = open != std::string_view::npos && bytes.substr (open, 3) == "\"\"\"" ? 3
                      : open != std::string_view::npos && bytes.substr (open, 1) == "\"" ? 1 : 0;
    const auto start = open + (size_t) quotes;
    const auto close = quotes == 0 ? std::string_view::npos : bytes.find (std::string (quotes, '"'), start);
    const auto type = close == std::string_view::npos ? std::string_view() : bytes.substr (close + (size_t) quotes);

    if (close == std::string_view::npos || type.substr (0, base64BinaryType.size()) != base64BinaryType)
    {
        error = "the LV2 host state's plug-in state is not one quoted base-64 literal as lilv writes it";
        return std::nullopt;
    }

    const auto text = bytes.substr (start, close - start);
    juce::MemoryOutputStream block;
    if (text.find_first_not_of (standardBase64Characters) != std::string_view::npos
        || ! juce::Base64::convertFromBase64 (block, juce::String (text.data(), text.size()).removeCharacters ("\n")))
    {
        error = "the LV2 host state's plug-in state is not standard base 64";
        return std::nullopt;
    }

    return HostedStateBlock (Format::lv2, slice (bytes, 0, open), block.getMemoryBlock(), {},
                             slice (bytes, close + (size_t) quotes, bytes.size()));
}

juce::MemoryBlock HostedStateBlock::withPluginState (const juce::MemoryBlock& replacement) const
{
    auto encodedBlock = replacement;
    encodedBlock.append (wrapperTail.getData(), wrapperTail.getSize());
    const auto encoded = format == Format::vst3 ? encodedBlock.toBase64Encoding() : asLilvWritesIt (encodedBlock);

    juce::MemoryBlock result (before);
    result.append (encoded.toRawUTF8(), encoded.getNumBytesAsUTF8());
    result.append (after.getData(), after.getSize());

    // copyXmlToBinary's length counts the text without its closing zero.
    if (format == Format::vst3)
    {
        const auto textLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (result.getSize() - xmlHeaderBytes - 1));
        result.copyFrom (&textLength, 4, sizeof (textLength));
    }

    return result;
}

std::optional<juce::MemoryBlock> HostedStateBlock::withLV2ControlValue (const juce::MemoryBlock& hostState,
                                                                      const juce::String& symbol, float value)
{
    const std::string_view bytes (static_cast<const char*> (hostState.getData()), hostState.getSize());
    const auto port = findOnce (bytes, "lv2:symbol \"" + symbol.toStdString() + "\"");
    if (! port.has_value())
        return std::nullopt;

    // The port's value follows its symbol within the same port description: "pset:value", a number.
    constexpr std::string_view valueKey = "pset:value";
    const auto key = bytes.find (valueKey, *port);
    const auto end = bytes.find (']', *port);
    if (key == std::string_view::npos || key > end)
        return std::nullopt;

    const auto start = bytes.find_first_not_of (" \t\r\n", key + valueKey.size());
    const auto stop = bytes.find_first_not_of ("0123456789.+-eE", start);
    if (start == std::string_view::npos || stop == start)
        return std::nullopt;

    const auto text = juce::String (value, 1);
    juce::MemoryBlock result (slice (bytes, 0, start));
    result.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    result.append (bytes.data() + stop, bytes.size() - stop);
    return result;
}
