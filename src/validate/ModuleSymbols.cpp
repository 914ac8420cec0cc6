// The layout read here is the PE/COFF format's own: file header, section table, then 18-byte symbol records.
#include "ModuleSymbols.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

namespace
{
    constexpr std::size_t fileHeaderOffsetField = 0x3c;
    constexpr std::size_t signatureSize = 4;
    constexpr std::size_t fileHeaderSize = 20;
    constexpr std::size_t sectionHeaderSize = 40;
    constexpr std::size_t symbolSize = 18;
    constexpr int functionType = 2;          // the derived type in a symbol's type field
    constexpr int externalStorage = 2, staticStorage = 3;

    class Reader
    {
    public:
        explicit Reader (const juce::MemoryBlock& bytesToRead) : bytes (bytesToRead) {}

        bool has (std::size_t offset, std::size_t size) const noexcept
        {
            return offset <= bytes.getSize() && size <= bytes.getSize() - offset;
        }

        template <typename Value>
        Value read (std::size_t offset) const noexcept
        {
            Value value {};
            if (has (offset, sizeof (Value)))
                std::memcpy (&value, static_cast<const char*> (bytes.getData()) + offset, sizeof (Value));
            return value; // PE files are little-endian, as is every machine this runs on
        }

        std::string readString (std::size_t offset, std::size_t maxLength) const
        {
            if (! has (offset, 0))
                return {};
            const auto* start = static_cast<const char*> (bytes.getData()) + offset;
            const auto available = std::min (maxLength, bytes.getSize() - offset);
            return std::string (start, strnlen (start, available));
        }

    private:
        const juce::MemoryBlock& bytes;
    };

    std::string demangle (const std::string& name)
    {
        int status = 0;
        char* readable = name.rfind ("_Z", 0) == 0 ? abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status) : nullptr;
        if (readable == nullptr)
            return name;

        std::string result (readable);
        std::free (readable);
        return result;
    }
}

ModuleSymbols::ModuleSymbols (const juce::File& imageFile)
{
    juce::MemoryBlock bytes;
    if (! imageFile.loadFileAsData (bytes))
        return;

    const Reader image (bytes);
    const auto peHeader = (std::size_t) image.read<std::uint32_t> (fileHeaderOffsetField);
    if (image.readString (peHeader, signatureSize) != "PE")
        return;

    const auto fileHeader = peHeader + signatureSize;
    const auto sectionCount = image.read<std::uint16_t> (fileHeader + 2);
    const auto symbolTable = (std::size_t) image.read<std::uint32_t> (fileHeader + 8);
    const auto symbolCount = (std::size_t) image.read<std::uint32_t> (fileHeader + 12);
    const auto optionalHeaderSize = image.read<std::uint16_t> (fileHeader + 16);
    if (symbolTable == 0 || ! image.has (symbolTable, symbolCount * symbolSize))
        return;

    std::vector<std::uint32_t> sectionAddresses;
    const auto sections = fileHeader + fileHeaderSize + optionalHeaderSize;
    for (std::size_t s = 0; s < sectionCount; ++s)
        sectionAddresses.push_back (image.read<std::uint32_t> (sections + s * sectionHeaderSize + 12));

    // Long names live in the string table right after the symbols, found by their offset into it.
    const auto strings = symbolTable + symbolCount * symbolSize;

    for (std::size_t index = 0; index < symbolCount;)
    {
        const auto symbol = symbolTable + index * symbolSize;
        const auto value = image.read<std::uint32_t> (symbol + 8);
        const auto section = image.read<std::int16_t> (symbol + 12);
        const auto type = image.read<std::uint16_t> (symbol + 14);
        const auto storage = image.read<std::uint8_t> (symbol + 16);
        const auto auxiliaryRecords = image.read<std::uint8_t> (symbol + 17);
        index += 1 + (std::size_t) auxiliaryRecords;

        const auto isFunction = (type >> 4) == functionType && (storage == externalStorage || storage == staticStorage);
        if (! isFunction || section <= 0 || (std::size_t) section > sectionAddresses.size())
            continue;

        const auto name = image.read<std::uint32_t> (symbol) == 0
                              ? image.readString (strings + image.read<std::uint32_t> (symbol + 4), 4096)
                              : image.readString (symbol, 8);
        functions.push_back ({ (std::uintptr_t) sectionAddresses[(std::size_t) section - 1] + value, demangle (name) });
    }

    std::sort (functions.begin(), functions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
}

const ModuleSymbols::Function* ModuleSymbols::find (std::uintptr_t offset) const noexcept
{
    const auto after = std::upper_bound (functions.begin(), functions.end(), offset,
                                         [] (std::uintptr_t o, const Function& f) { return o < f.start; });
    return after == functions.begin() ? nullptr : &*std::prev (after);
}
