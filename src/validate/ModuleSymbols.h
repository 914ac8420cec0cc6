// Names code in a Windows DLL from the COFF symbol table MinGW's linker leaves in it: Windows has no addr2line.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

/** The functions a PE image's symbol table lists, by where they start. A DLL built without stripping (MinGW's
    default) lists every function, its own and those of the C and C++ runtime linked into it; a stripped one lists
    none, and every look-up then finds nothing. Read from the file once; look-ups allocate nothing, so the audio
    thread may make them. */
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
