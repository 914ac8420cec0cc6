// Reads a saved state (a host's block or a preset file) in JUCE's binary tree form, trusting no count in it.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** Accepts exactly the blocks that juce::ValueTree::writeToStream can produce: one tree, every count in its
    shortest form and covered by the bytes that remain, every text valid UTF-8, nothing before or after.
    JUCE's own reader takes property, child and array counts from the data, so one flipped byte can make it loop
    for minutes or reserve gigabytes; anything that is not such a block yields an invalid tree here instead. */
class StateReader
{
public:
    /** Nesting of trees inside trees and of arrays inside values. A state of this plug-in is two levels deep;
        the limit keeps recursion (here and in JUCE's destruction of the tree) off the end of the stack. */
    static constexpr int maxDepth = 32;

    /** Nodes, properties and array elements together. A state of this plug-in has about twenty; JUCE adds each
        property by a linear search and interns every name, so the cost of a block grows with the square of this. */
    static constexpr int maxItems = 8192;

    /** The tree the block holds, or an invalid tree when the block is not the byte form of exactly one tree. */
    static juce::ValueTree read (const void* data, size_t numBytes);

private:
    StateReader (const juce::uint8* start, size_t numBytes) noexcept;

    juce::ValueTree readTree (int depth);
    std::optional<juce::var> readValue (int depth);
    std::optional<juce::var> readArray (size_t payloadBytes, int depth);
    std::optional<int> readCount();
    std::optional<juce::String> readName();
    bool takeItem() noexcept;
    size_t remaining() const noexcept { return (size_t) (end - cursor); }

    const juce::uint8* cursor;
    const juce::uint8* end;
    int itemsLeft = maxItems;
};
