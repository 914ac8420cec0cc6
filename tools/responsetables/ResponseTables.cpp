// Builds, while the project builds, the band responses rebuilt for the host rates most hosts run at, so that an
// instance prepared at one of them reads its responses instead of rebuilding them (src/dsp/EmbeddedResponses).
// It runs the very rebuild preparation would run (MinimumPhaseResponse, with the build's own FFTW), on the build's
// target (under its emulator when cross-built), so what it writes is bit for bit what that build would rebuild.
//
//   dirazozu2-response-tables TABLE SOURCE RESPONSE.wav...
//
// TABLE: the table (EmbeddedResponses.h describes its layout); SOURCE: a C++ source that embeds it into the binary it
// is compiled into as it stands, under the symbols EmbeddedResponses.cpp reads, and names the table's hash, so that
// a compiler cache, which sees the source and not the table, never mistakes one table for another. A response is read as the plug-in reads it: the
// first channel of a 16-, 24- or 32-bit integer or 32-bit float PCM WAV file, integers widened to 32 bits and scaled
// by 2^-31 in single precision, as JUCE's reader converts them. A response of one sample at frame 0 is a plain gain, which is never rebuilt, so it is left
// out; so is anything that does not decode.
#include "dsp/EmbeddedResponses.h"
#include "dsp/MinimumPhaseResponse.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    std::uint32_t readLittle (const unsigned char* bytes, int count)
    {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | bytes[i];
        return value;
    }

    struct Decoded
    {
        std::vector<float> samples;
        double sampleRate = 0.0;
    };

    bool decode (const std::vector<unsigned char>& file, Decoded& decoded)
    {
        if (file.size() < 12 || std::memcmp (file.data(), "RIFF", 4) != 0 || std::memcmp (file.data() + 8, "WAVE", 4) != 0)
            return false;

        int format = 0, channels = 0, bits = 0;
        for (std::size_t at = 12; at + 8 <= file.size();)
        {
            const auto size = (std::size_t) readLittle (file.data() + at + 4, 4);
            const auto* body = file.data() + at + 8;
            if (at + 8 + size > file.size())
                return false;

            if (std::memcmp (file.data() + at, "fmt ", 4) == 0 && size >= 16)
            {
                format = (int) readLittle (body, 2);
                if (format == 0xfffe && size >= 26) // extensible: the sub-format's first two bytes are the format
                    format = (int) readLittle (body + 24, 2);
                channels = (int) readLittle (body + 2, 2);
                decoded.sampleRate = (double) readLittle (body + 4, 4);
                bits = (int) readLittle (body + 14, 2);
            }
            else if (std::memcmp (file.data() + at, "data", 4) == 0 && channels > 0 && (bits == 16 || bits == 24 || bits == 32))
            {
                const auto bytes = bits / 8;
                const auto frames = size / (std::size_t) (bytes * channels);
                for (std::size_t frame = 0; frame < frames; ++frame)
                {
                    // Left-justified in 32 bits, as the reader widens every integer format.
                    const auto word = readLittle (body + frame * (std::size_t) (bytes * channels), bytes) << (32 - bits);
                    float sample = 0.0f;
                    if (format == 3 && bits == 32)
                        std::memcpy (&sample, &word, sizeof sample);
                    else if (format == 1)
                        sample = (float) (std::int32_t) word * (1.0f / (float) 0x7fffffff);
                    else
                        return false;
                    decoded.samples.push_back (sample);
                }
                return decoded.sampleRate > 0.0 && ! decoded.samples.empty();
            }

            at += 8 + size + (size & 1);
        }
        return false;
    }

    void append (std::vector<unsigned char>& out, const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        out.insert (out.end(), bytes, bytes + size);
    }
}

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: dirazozu2-response-tables TABLE SOURCE RESPONSE.wav...\n");
        return 1;
    }

    std::vector<EmbeddedResponses::Entry> entries;
    std::vector<std::vector<float>> rebuilt;

    for (int a = 3; a < argc; ++a)
    {
        std::ifstream stream (argv[a], std::ios::binary);
        const std::vector<unsigned char> file ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
        Decoded decoded;
        if (! decode (file, decoded))
        {
            std::fprintf (stderr, "dirazozu2-response-tables: %s is no PCM WAV file the plug-in reads\n", argv[a]);
            return 1;
        }

        auto plainGain = true;
        for (std::size_t i = 1; i < decoded.samples.size(); ++i)
            plainGain = plainGain && decoded.samples[i] == 0.0f;
        if (plainGain)
            continue;

        // One rebuilder for all the rates of a response, as a band keeps one for all its responses.
        MinimumPhaseResponse rebuilder;
        for (const auto rate : EmbeddedResponses::rates)
        {
            if (rate == decoded.sampleRate)
                continue;
            rebuilt.push_back (rebuilder.rebuild (decoded.samples, decoded.sampleRate, rate));
            EmbeddedResponses::Entry entry;
            entry.fileBytes = (std::uint64_t) file.size();
            entry.fileHash = EmbeddedResponses::hashOf (file.data(), file.size());
            entry.sampleRate = rate;
            entry.length = (std::uint64_t) rebuilt.back().size();
            entries.push_back (entry);
        }
    }

    // The header, the index, then each response's samples in the index's order.
    std::vector<unsigned char> table;
    EmbeddedResponses::Header header;
    header.entries = (std::uint64_t) entries.size();
    append (table, &header, sizeof header);
    std::uint64_t offset = 0;
    for (auto& entry : entries)
    {
        entry.offset = offset;
        offset += entry.length;
    }
    append (table, entries.data(), entries.size() * sizeof (EmbeddedResponses::Entry));
    for (const auto& samples : rebuilt)
        append (table, samples.data(), samples.size() * sizeof (float));

    std::ofstream out (argv[1], std::ios::binary);
    out.write (reinterpret_cast<const char*> (table.data()), (std::streamsize) table.size());
    out.close();

    // The file's name alone (the build gives the assembler its folder): under Wine the path is a Windows one.
    std::string path = argv[1];
    const auto slash = path.find_last_of ("/\\");
    if (slash != std::string::npos)
        path = path.substr (slash + 1);
    char hash[32];
    std::snprintf (hash, sizeof hash, "%016llx", (unsigned long long) EmbeddedResponses::hashOf (table.data(), table.size()));

    // Only this statement in the file: the assembler switches sections in it, behind the compiler's back.
    std::ofstream source (argv[2]);
    source << "// Generated by dirazozu2-response-tables: the table " << path << " (FNV-1a " << hash << "), embedded.\n"
           << "#if defined (_WIN32)\n#define DIRAZOZU2_TABLE_SECTION \".section .rdata,\\\"dr\\\"\\n\"\n#define DIRAZOZU2_SYMBOL(name) name\n"
           << "#elif defined (__APPLE__)\n#define DIRAZOZU2_TABLE_SECTION \".const_data\\n\"\n#define DIRAZOZU2_SYMBOL(name) \"_\" name\n"
           << "#else\n#define DIRAZOZU2_TABLE_SECTION \".section .rodata\\n\"\n#define DIRAZOZU2_SYMBOL(name) name\n#endif\n"
           << "__asm__ (DIRAZOZU2_TABLE_SECTION \".balign 16\\n\"\n"
           << "         \".globl \" DIRAZOZU2_SYMBOL (\"dirazozu2_rebuilt_responses\") \"\\n\"\n"
           << "         DIRAZOZU2_SYMBOL (\"dirazozu2_rebuilt_responses\") \":\\n\"\n"
           << "         \".incbin \\\"" << path << "\\\"\\n\"\n"
           << "         \".globl \" DIRAZOZU2_SYMBOL (\"dirazozu2_rebuilt_responses_end\") \"\\n\"\n"
           << "         DIRAZOZU2_SYMBOL (\"dirazozu2_rebuilt_responses_end\") \":\\n\"\n"
           << "         \".text\\n\");\n";
    source.close();

    if (! out || ! source)
    {
        std::fprintf (stderr, "dirazozu2-response-tables: could not write %s or %s\n", argv[1], argv[2]);
        return 1;
    }

    std::printf ("dirazozu2-response-tables: %zu responses at %zu rates, %llu samples, into %s\n", rebuilt.size() / EmbeddedResponses::rates.size(),
                 EmbeddedResponses::rates.size(), (unsigned long long) offset, argv[1]);
    return 0;
}
