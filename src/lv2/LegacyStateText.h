// The state text of the plug-in's first LV2 (JUCE's wrapper): a block in JUCE's own base-64 form.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** JUCE's MemoryBlock::toBase64Encoding writes the block's size, a dot, and six bits per character from its own
    alphabet. Its reader believes the size it is given (a text claiming gigabytes makes it reserve them) and skips
    what it does not know, so a text is checked here against exactly what that writer makes before it is read. */
namespace LegacyStateText
{
    /** The bytes, or nothing when the text is not one that JUCE's writer could have made for a block of at most
        maximumBytes. */
    std::optional<juce::MemoryBlock> decode (const char* text, size_t length, size_t maximumBytes);
}
