// The layouts read here are the formats' own: PE/COFF's file header, section table and 18-byte symbol records, and
// ELF's section headers with their symbol and string tables (64-bit, as every Linux build here is).
#include "ModuleSymbols.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#if ! defined (_WIN32)
 #include <elf.h>
#endif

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

#if ! defined (_WIN32)
namespace
{
    // Every function the shared object's full symbol table lists, or, stripped, those its dynamic table does.
    template <typename Add>
    void readElfFunctions (const Reader& image, Add&& add)
    {
        if (image.readString (0, SELFMAG) != std::string (ELFMAG, SELFMAG) || image.read<unsigned char> (EI_CLASS) != ELFCLASS64)
            return;

        const auto header = image.read<Elf64_Ehdr> (0);
        if (header.e_shentsize != sizeof (Elf64_Shdr) || ! image.has (header.e_shoff, header.e_shnum * sizeof (Elf64_Shdr)))
            return;

        const auto section = [&] (std::size_t index) { return image.read<Elf64_Shdr> (header.e_shoff + index * sizeof (Elf64_Shdr)); };
        for (const auto wanted : { SHT_SYMTAB, SHT_DYNSYM })
        {
            for (std::size_t index = 0; index < header.e_shnum; ++index)
            {
                const auto symbols = section (index);
                if (symbols.sh_type != (Elf64_Word) wanted || symbols.sh_link >= header.e_shnum
                    || ! image.has (symbols.sh_offset, symbols.sh_size))
                    continue;

                const auto strings = section (symbols.sh_link);
                for (std::size_t offset = 0; offset + sizeof (Elf64_Sym) <= symbols.sh_size; offset += sizeof (Elf64_Sym))
                {
                    const auto symbol = image.read<Elf64_Sym> (symbols.sh_offset + offset);
                    if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size)
                        continue;
                    // A shared object's symbol values are addresses from its load base.
                    add ((std::uintptr_t) symbol.st_value, image.readString (strings.sh_offset + symbol.st_name, 4096));
                }
                return;
            }
        }
    }
}
#endif

ModuleSymbols::ModuleSymbols (const juce::File& imageFile)
{
    juce::MemoryBlock bytes;
    if (! imageFile.loadFileAsData (bytes))
        return;

    const Reader image (bytes);
   #if ! defined (_WIN32)
    readElfFunctions (image, [this] (std::uintptr_t start, const std::string& name) {
        functions.push_back ({ start, demangle (name) });
    });
    if (! functions.empty())
    {
        std::sort (functions.begin(), functions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
        return;
    }
   #endif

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
