// Which of a plug-in binary's own functions a forbidden call only passes through, on its way down from the plug-in's
// code that asked for it: the realtime call counters charge that code, not the runtime under it.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>

/** The C and C++ runtime is linked into the plug-in binary (a MinGW DLL; a Linux plug-in built against the
    Debian 11 root, which carries GCC's runtime to load beside any other): its functions are passed through, as
    glibc's and a shared C++ runtime's are, so that a call is charged to the plug-in's code that asked the runtime
    for it (operator new charges its caller). The C++ library's templates are passed through too, wherever they
    were compiled, so a std::vector growing in a plug-in's function names that function. So is JUCE's critical
    section, a one-line wrapper of the system's lock whose frame GCC leaves out on Linux (a tail call) but not on
    Windows, so that the lock is charged to whoever took it there too. Takes a demangled name. */
inline bool isPassedThrough (const std::string& name) noexcept
{
    static const char* const prefixes[] {
        "operator new", "operator delete", "std::", "__gnu_cxx::", "__cxxabiv1::", "__cxa_", "__gxx_",
        "_Unwind_", "__emutls", "pthread_", "_pthread_", "__pthread", "__mingw", "_mingw", "mingw_",
        "juce::CriticalSection::enter",
    };
    return std::any_of (std::begin (prefixes), std::end (prefixes),
                        [&] (const char* prefix) { return name.rfind (prefix, 0) == 0; });
}
