// The layouts are JUCE 7.0.5's: juce_VST3PluginFormat.cpp and juce_VST3_Wrapper.cpp for VST3,
// juce_LV2PluginFormat.cpp and juce_LV2_Client.cpp for LV2. Anything else is refused rather than guessed at.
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

    // lilv writes the state as Turtle; JUCE's wrapper stores the block, base-64 encoded, as a plain string under
    // the plug-in's URI with ":StateString" appended.
    const auto predicate = findOnce (bytes, "<" + pluginUri.toStdString() + ":StateString>");
    if (! predicate.has_value())
    {
        error = "the LV2 host state names the plug-in's StateString property not exactly once";
        return std::nullopt;
    }

    const auto open = bytes.find_first_not_of (" \t\r\n", bytes.find ('>', *predicate) + 1);
    const auto start = open == std::string_view::npos ? bytes.size() : open + 1;
    const auto close = open == std::string_view::npos || bytes[open] != '"' ? std::string_view::npos
                                                                            : bytes.find ('"', start);
    auto block = close == std::string_view::npos ? std::nullopt : decode (bytes.substr (start, close - start));

    if (! block.has_value())
    {
        error = "the LV2 host state's StateString is not one quoted base-64 text as JUCE writes it";
        return std::nullopt;
    }

    return HostedStateBlock (Format::lv2, slice (bytes, 0, start), std::move (*block), {}, slice (bytes, close, bytes.size()));
}

juce::MemoryBlock HostedStateBlock::withPluginState (const juce::MemoryBlock& replacement) const
{
    auto encodedBlock = replacement;
    encodedBlock.append (wrapperTail.getData(), wrapperTail.getSize());
    const auto encoded = encodedBlock.toBase64Encoding();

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
