// Reads the table the build embedded (tools/responsetables writes it and the source that embeds it).
#include "EmbeddedResponses.h"

#include <cstring>

extern "C" const unsigned char dirazozu2_rebuilt_responses[];
extern "C" const unsigned char dirazozu2_rebuilt_responses_end[];

namespace EmbeddedResponses
{
namespace
{
    struct Table
    {
        const Entry* entries = nullptr;
        std::size_t count = 0;
        const float* samples = nullptr;
        std::size_t sampleCount = 0;
    };

    Table read() noexcept
    {
        const auto* begin = dirazozu2_rebuilt_responses;
        const auto size = (std::size_t) (dirazozu2_rebuilt_responses_end - begin);
        Header header;
        const Header expected;

        if (size < sizeof (Header))
            return {};
        std::memcpy (&header, begin, sizeof header);
        if (std::memcmp (header.magic, expected.magic, sizeof header.magic) != 0
            || header.entries > (size - sizeof (Header)) / sizeof (Entry))
            return {};

        Table table;
        // The generator wrote these in this target's layout, and the table starts 16-byte aligned.
        table.entries = reinterpret_cast<const Entry*> (begin + sizeof (Header));
        table.count = (std::size_t) header.entries;
        const auto* samples = begin + sizeof (Header) + table.count * sizeof (Entry);
        table.samples = reinterpret_cast<const float*> (samples);
        table.sampleCount = (std::size_t) (dirazozu2_rebuilt_responses_end - samples) / sizeof (float);
        return table;
    }

    const Table& table() noexcept
    {
        static const Table embedded = read();
        return embedded;
    }
}

Samples find (std::uint64_t fileBytes, std::uint64_t fileHash, double sampleRate) noexcept
{
    const auto& embedded = table();

    for (std::size_t i = 0; i < embedded.count; ++i)
    {
        const auto& entry = embedded.entries[i];
        if (entry.fileBytes == fileBytes && entry.fileHash == fileHash && entry.sampleRate == sampleRate
            && entry.offset + entry.length <= embedded.sampleCount)
            return { embedded.samples + entry.offset, (std::size_t) entry.length };
    }

    return {};
}

std::size_t getNumEntries() noexcept
{
    return table().count;
}
}
