// The state text of the plug-in's first LV2 (JUCE's wrapper): a block in JUCE's own base-64 form.
#include "LegacyStateText.h"

#include <string_view>

std::optional<juce::MemoryBlock> LegacyStateText::decode (const char* text, size_t length, size_t maximumBytes)
{
    static constexpr std::string_view alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const std::string_view whole (text, length);
    const auto dot = whole.find ('.');

    if (dot == 0 || dot == std::string_view::npos || dot > 9)
        return std::nullopt;

    size_t size = 0;
    for (const auto digit : whole.substr (0, dot))
    {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        size = size * 10 + (size_t) (digit - '0');
    }

    const auto characters = whole.substr (dot + 1);
    if (size > maximumBytes || characters.size() != (size * 8 + 5) / 6
        || characters.find_first_not_of (alphabet) != std::string_view::npos)
        return std::nullopt;

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (juce::String (text, length)) || block.getSize() != size)
        return std::nullopt;

    return block;
}
