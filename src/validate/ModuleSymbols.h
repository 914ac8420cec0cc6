// Names code in a plug-in binary from its own symbol table: a Windows DLL's COFF table (MinGW's linker leaves one
// in it; Windows has no addr2line), or an ELF shared object's.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

/** The functions a PE image's or an ELF shared object's symbol table lists, by where they start. A binary built
    without stripping (MinGW's default, and every build here) lists every function, its own and those of the C and
    C++ runtime linked into it; a stripped DLL lists none, and a stripped shared object only what it exports, and
    look-ups then find little or nothing. Read from the file once; look-ups allocate nothing, so the audio thread
    may make them. */
class ModuleSymbols
{
public:
    struct Function
    {
        std::uintptr_t start = 0; // from the image's base once loaded
        std::string name;          // demangled
    };

    explicit ModuleSymbols (const juce::File& imageFile);

    bool isEmpty() const noexcept { return functions.empty(); }

    /** The function whose code holds the offset from the image's base (the nearest one starting at or below it),
        or nullptr. */
    const Function* find (std::uintptr_t offset) const noexcept;

private:
    std::vector<Function> functions;
};
