// The bounded reader of saved states: every count is checked against the bytes that remain before it is used.
#include "StateReader.h"

#include <cstring>
#include <limits>

namespace
{
    // The type tags juce::var writes in front of each value.
    enum class ValueTag : juce::uint8
    {
        int32 = 1,
        boolTrue = 2,
        boolFalse = 3,
        float64 = 4,
        text = 5,
        int64 = 6,
        array = 7,
        binary = 8
    };

    // The smallest encodings, which bound how many of each thing the remaining bytes can hold: a property is a
    // one-letter name, its terminator and a one-byte empty value; a node adds two one-byte counts.
    constexpr size_t smallestPropertyBytes = 3;
    constexpr size_t smallestNodeBytes = 4;
    constexpr size_t smallestValueBytes = 1;

    constexpr int maxCountBytes = 4;

    // Well-formed UTF-8 only (no overlong forms, surrogates or code points past U+10FFFF): JUCE re-encodes text
    // as it reads it, so only these survive a read and a write unchanged.
    bool isWellFormedUtf8 (const juce::uint8* text, size_t numBytes) noexcept
    {
        size_t i = 0;

        while (i < numBytes)
        {
            const auto lead = text[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            int continuationBytes = 0;
            juce::uint8 low = 0x80, high = 0xbf; // the allowed range of the first continuation byte

            if (lead >= 0xc2 && lead <= 0xdf)       continuationBytes = 1;
            else if (lead == 0xe0)                  { continuationBytes = 2; low = 0xa0; }
            else if (lead >= 0xe1 && lead <= 0xec)  continuationBytes = 2;
            else if (lead == 0xed)                  { continuationBytes = 2; high = 0x9f; }
            else if (lead >= 0xee && lead <= 0xef)  continuationBytes = 2;
            else if (lead == 0xf0)                  { continuationBytes = 3; low = 0x90; }
            else if (lead >= 0xf1 && lead <= 0xf3)  continuationBytes = 3;
            else if (lead == 0xf4)                  { continuationBytes = 3; high = 0x8f; }
            else                                    return false;

            if (numBytes - i - 1 < (size_t) continuationBytes)
                return false;

            if (text[i + 1] < low || text[i + 1] > high)
                return false;

            for (int k = 2; k <= continuationBytes; ++k)
                if ((text[i + (size_t) k] & 0xc0) != 0x80)
                    return false;

            i += (size_t) continuationBytes + 1;
        }

        return true;
    }

    juce::String textFromUtf8 (const juce::uint8* text, size_t numBytes)
    {
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (text), (int) numBytes);
    }
}

juce::ValueTree StateReader::read (const void* data, size_t numBytes)
{
    // The texts and values inside are measured in int by JUCE, so nothing larger could have been written.
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    StateReader reader (static_cast<const juce::uint8*> (data), numBytes);
    auto tree = reader.readTree (0);

    if (reader.remaining() != 0)
        return {};

    return tree;
}

StateReader::StateReader (const juce::uint8* start, size_t numBytes) noexcept
    : cursor (start), end (start + numBytes)
{
}

bool StateReader::takeItem() noexcept
{
    return --itemsLeft >= 0;
}

std::optional<int> StateReader::readCount()
{
    if (remaining() < 1)
        return {};

    // A length byte, then that many little-endian bytes. The length byte's top bit marks a negative number,
    // which no count or size can be, and a length above 4 is not an int.
    const auto numBytes = (int) *cursor;

    if (numBytes > maxCountBytes || remaining() - 1 < (size_t) numBytes)
        return {};

    juce::uint32 value = 0;

    for (int i = 0; i < numBytes; ++i)
        value |= (juce::uint32) cursor[1 + i] << (8 * i);

    // The writer never emits a zero top byte, and a count above INT_MAX cannot have been written.
    if ((numBytes > 0 && cursor[numBytes] == 0) || value > (juce::uint32) std::numeric_limits<int>::max())
        return {};

    cursor += 1 + numBytes;
    return (int) value;
}

std::optional<juce::String> StateReader::readName()
{
    const auto* terminator = static_cast<const juce::uint8*> (std::memchr (cursor, 0, remaining()));

    if (terminator == nullptr || terminator == cursor)
        return {};

    const auto numBytes = (size_t) (terminator - cursor);

    if (! isWellFormedUtf8 (cursor, numBytes))
        return {};

    auto name = textFromUtf8 (cursor, numBytes);
    cursor = terminator + 1;
    return name;
}

juce::ValueTree StateReader::readTree (int depth)
{
    if (depth > maxDepth || ! takeItem())
        return {};

    const auto type = readName();

    if (! type.has_value())
        return {};

    juce::ValueTree tree { juce::Identifier (*type) };

    const auto numProperties = readCount();

    if (! numProperties.has_value() || (size_t) *numProperties > remaining() / smallestPropertyBytes)
        return {};

    for (int i = 0; i < *numProperties; ++i)
    {
        const auto name = readName();

        if (! name.has_value() || ! takeItem())
            return {};

        const juce::Identifier property (*name);

        // The writer's property set holds each name once; a repeat would silently replace the first value.
        if (tree.hasProperty (property))
            return {};

        auto value = readValue (depth + 1);

        if (! value.has_value())
            return {};

        tree.setProperty (property, *value, nullptr);
    }

    const auto numChildren = readCount();

    if (! numChildren.has_value() || (size_t) *numChildren > remaining() / smallestNodeBytes)
        return {};

    for (int i = 0; i < *numChildren; ++i)
    {
        auto child = readTree (depth + 1);

        if (! child.isValid())
            return {};

        tree.appendChild (child, nullptr);
    }

    return tree;
}

std::optional<juce::var> StateReader::readValue (int depth)
{
    const auto size = readCount();

    if (! size.has_value() || (size_t) *size > remaining())
        return {};

    if (*size == 0)
        return juce::var();

    const auto tag = (ValueTag) *cursor;
    const auto* payload = cursor + 1;
    const auto payloadBytes = (size_t) *size - 1;
    const auto next = payload + payloadBytes;

    std::optional<juce::var> value;

    switch (tag)
    {
        case ValueTag::int32:
            if (payloadBytes == 4)
                value = juce::var ((int) juce::ByteOrder::littleEndianInt (payload));
            break;

        case ValueTag::int64:
            if (payloadBytes == 8)
                value = juce::var ((juce::int64) juce::ByteOrder::littleEndianInt64 (payload));
            break;

        case ValueTag::float64:
            if (payloadBytes == 8)
            {
                const auto bits = juce::ByteOrder::littleEndianInt64 (payload);
                double number;
                std::memcpy (&number, &bits, sizeof (number));
                value = juce::var (number);
            }
            break;

        case ValueTag::boolTrue:
        case ValueTag::boolFalse:
            if (payloadBytes == 0)
                value = juce::var (tag == ValueTag::boolTrue);
            break;

        case ValueTag::text:
        {
            // The writer includes the terminator in the size; a zero before it would cut the text short.
            if (payloadBytes >= 1 && payload[payloadBytes - 1] == 0
                && std::memchr (payload, 0, payloadBytes - 1) == nullptr
                && isWellFormedUtf8 (payload, payloadBytes - 1))
                value = juce::var (textFromUtf8 (payload, payloadBytes - 1));
            break;
        }

        case ValueTag::binary:
            value = juce::var (juce::MemoryBlock (payload, payloadBytes));
            break;

        case ValueTag::array:
            cursor = payload;
            return readArray (payloadBytes, depth);
    }

    // Anything else (an unknown tag, or a size that does not match its tag) is not something the writer makes.
    if (value.has_value())
        cursor = next;

    return value;
}

std::optional<juce::var> StateReader::readArray (size_t payloadBytes, int depth)
{
    if (depth > maxDepth)
        return {};

    // The elements must fill the declared size exactly, so the array is read as a block of its own.
    const auto* outerEnd = end;
    end = cursor + payloadBytes;

    std::optional<juce::var> result;
    const auto numElements = readCount();

    if (numElements.has_value() && (size_t) *numElements <= remaining() / smallestValueBytes)
    {
        juce::Array<juce::var> elements;
        bool complete = true;

        for (int i = 0; i < *numElements && complete; ++i)
        {
            auto element = takeItem() ? readValue (depth + 1) : std::nullopt;
            complete = element.has_value();

            if (complete)
                elements.add (std::move (*element));
        }

        if (complete && remaining() == 0)
            result = juce::var (std::move (elements));
    }

    end = outerEnd;
    return result;
}
