// RIFF chunks in little-endian order, which every host this runs on (x86-64 and aarch64 Linux) is as well.
#include "FloatWaveFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace
{
constexpr uint16_t ieeeFloatFormat = 3;
constexpr uint16_t extensibleFormat = 0xfffe;

uint16_t read16 (const char* bytes) { uint16_t v; std::memcpy (&v, bytes, 2); return v; }
uint32_t read32 (const char* bytes) { uint32_t v; std::memcpy (&v, bytes, 4); return v; }

void put (std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((char) ((value >> (8 * i)) & 0xff));
}
} // namespace

bool FloatWaveFile::read (const std::string& path, FloatWaveFile& file, std::string& error)
{
    // Read in one piece: the instruction counts (bench/counts) take this host's reading of the file in with the
    // plug-in's processing, which a byte-by-byte read made several million a second of audio.
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    std::string bytes;
    if (in)
    {
        bytes.resize ((size_t) std::max<std::streamoff> (0, (std::streamoff) in.tellg()));
        in.seekg (0);
        in.read (bytes.data(), (std::streamsize) bytes.size());
        bytes.resize ((size_t) std::max<std::streamsize> (0, in.gcount()));
    }

    if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
    {
        error = path + ": not a RIFF WAVE file";
        return false;
    }

    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto id = bytes.substr (at, 4);
        const auto size = (size_t) read32 (bytes.data() + at + 4);
        const auto body = at + 8;

        if (body + size > bytes.size())
            break;

        if (id == "fmt " && size >= 16)
        {
            auto format = read16 (bytes.data() + body);
            if (format == extensibleFormat && size >= 26)
                format = read16 (bytes.data() + body + 24); // the sub-format GUID starts with the format tag
            const auto bits = read16 (bytes.data() + body + 14);
            if (format != ieeeFloatFormat || bits != 32)
            {
                error = path + ": only 32-bit float samples are read (format " + std::to_string (format) + ", "
                        + std::to_string (bits) + " bits)";
                return false;
            }
            file.channels = read16 (bytes.data() + body + 2);
            file.sampleRate = read32 (bytes.data() + body + 4);
            haveFormat = file.channels > 0;
        }
        else if (id == "data" && haveFormat)
        {
            file.samples.resize (size / sizeof (float));
            std::memcpy (file.samples.data(), bytes.data() + body, file.samples.size() * sizeof (float));
            file.samples.resize ((size_t) file.getNumFrames() * (size_t) file.channels);
            return true;
        }

        at = body + size + (size & 1); // chunks are padded to an even length
    }

    error = path + ": no format and data chunks";
    return false;
}

bool FloatWaveFile::write (const std::string& path) const
{
    const auto dataBytes = (uint32_t) (samples.size() * sizeof (float));
    std::string header = "RIFF";
    put (header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    put (header, 16, 4);
    put (header, ieeeFloatFormat, 2);
    put (header, (uint32_t) channels, 2);
    put (header, (uint32_t) sampleRate, 4);
    put (header, (uint32_t) (sampleRate * channels * sizeof (float)), 4);
    put (header, (uint32_t) (channels * sizeof (float)), 2);
    put (header, 32, 2);
    header += "data";
    put (header, dataBytes, 4);

    std::ofstream out (path, std::ios::binary);
    out.write (header.data(), (std::streamsize) header.size());
    out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) dataBytes);
    return (bool) out;
}
