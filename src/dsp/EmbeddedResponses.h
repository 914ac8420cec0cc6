// The band responses rebuilt for the common host rates while the project was built, embedded in the binary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** Rebuilding a band's responses for a rate other than the recorded one costs several times everything else an
    instance does while it is made and prepared, and a pedal board's host runs at 48 kHz. So the build rebuilds
    them for the rates hosts commonly run at, with the rebuild preparation would run, on the build's own target
    (tools/responsetables), and embeds the result: an instance prepared at one of these rates reads its responses
    bit for bit as it would have rebuilt them. Any other rate is rebuilt while preparing, as before.

    The table: a Header, Header::entries Entry records, then the samples of each entry, in order, as floats of the
    target's byte order. The binary maps it from its file like code, so a process only reads in the part for the
    rate it runs at. */
namespace EmbeddedResponses
{
    /** The rates the build prepares: every common rate from 22.05 to 192 kHz but the recorded 44.1 kHz. */
    constexpr std::array<double, 8> rates { 22050.0, 24000.0, 32000.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    struct Header
    {
        char magic[8] { 'D', 'Z', 'R', 'E', 'S', 'P', '1', 0 };
        std::uint64_t entries = 0;
    };

    /** A response by its WAV file's size and hash (hashOf), at a rate. */
    struct Entry
    {
        std::uint64_t fileBytes = 0, fileHash = 0;
        double sampleRate = 0.0;
        std::uint64_t offset = 0, length = 0; // in floats, from the first entry's samples
    };

    /** 64-bit FNV-1a of bytes: how the table and the response library name a response's file. */
    inline std::uint64_t hashOf (const void* data, std::size_t size) noexcept
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        std::uint64_t hash = 14695981039346656037ull;
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return hash;
    }

    struct Samples
    {
        const float* data = nullptr;
        std::size_t length = 0;
    };

    /** The embedded response of the file of fileBytes bytes with fileHash, rebuilt for sampleRate; none (data null)
        when the build did not prepare it. Reads only the table; never allocates. */
    Samples find (std::uint64_t fileBytes, std::uint64_t fileHash, double sampleRate) noexcept;

    /** How many responses the table holds, at every rate together; for tests. */
    std::size_t getNumEntries() noexcept;
}
