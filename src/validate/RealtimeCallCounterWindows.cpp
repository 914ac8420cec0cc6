// The Windows form of RealtimeCallCounter: the plug-in DLL's import table is pointed at counting stand-ins.
#include "RealtimeCallCounter.h"

#include "ImportTableHooks.h"
#include "ModuleSymbols.h"
#include "PassedThroughFunctions.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <io.h>
#include <memory>
#include <vector>

// Windows on x86-64 has one calling convention, so a stand-in declared like the import it replaces is called
// exactly as the import was.
static_assert (sizeof (void*) == 8, "the stand-ins assume the x86-64 calling convention");

namespace
{
    using Kind = RealtimeCallSite::Kind;

    struct CodeRange
    {
        std::uintptr_t start = 0, end = 0;
        bool contains (std::uintptr_t address) const noexcept { return address >= start && address < end; }
    };

    constexpr int framesExamined = 48;
    constexpr int modulesExamined = 1024;

    // Filled once before counting starts, then only read: the stand-ins must not allocate to use them.
    CodeRange pluginCode, executableCode;
    std::unique_ptr<ModuleSymbols> pluginSymbols;
    bool observationFailed = false;
    char pluginBinaryPath[4096] {};

    CodeRange codeOf (HMODULE module)
    {
        MODULEINFO info {};
        if (! ::GetModuleInformation (::GetCurrentProcess(), module, &info, sizeof (info)))
            return {};
        const auto start = (std::uintptr_t) info.lpBaseOfDll;
        return { start, start + info.SizeOfImage };
    }

    bool inPassedThroughCode (std::uintptr_t address) noexcept
    {
        const auto* function = pluginSymbols != nullptr ? pluginSymbols->find (address - pluginCode.start) : nullptr;
        return function != nullptr && isPassedThrough (function->name);
    }

    // The innermost frame in the plug-in's own code, past the counter's frames (this executable's, before the
    // plug-in's) and those passed through. Every call reaching a stand-in came from the plug-in DLL, so when the
    // walk meets the host's code first, the plug-in's innermost frame stands for the call. The stack is unwound
    // a frame at a time and only as far as the site, a handful of frames, rather than captured whole: the audio
    // thread makes a few such calls in every block of JUCE's wrapper.
    __attribute__ ((noinline)) std::uintptr_t findSite() noexcept
    {
        CONTEXT context {};
        ::RtlCaptureContext (&context);
        std::uintptr_t innermost = 0;

        for (int depth = 0; depth < framesExamined && context.Rip != 0; ++depth)
        {
            const auto address = (std::uintptr_t) context.Rip;
            if (pluginCode.contains (address))
            {
                if (innermost == 0)
                    innermost = address;
                if (! inPassedThroughCode (address))
                    return address - pluginCode.start;
            }
            else if (innermost != 0 && executableCode.contains (address))
            {
                break;
            }

            DWORD64 imageBase = 0;
            if (auto* function = ::RtlLookupFunctionEntry (context.Rip, &imageBase, nullptr))
            {
                void* handlerData = nullptr;
                DWORD64 establisherFrame = 0;
                ::RtlVirtualUnwind (UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                                    &establisherFrame, nullptr);
            }
            else
            {
                // A leaf function keeps no unwind record: its return address is on top of the stack.
                context.Rip = *reinterpret_cast<const DWORD64*> (context.Rsp);
                context.Rsp += sizeof (DWORD64);
            }
        }

        return innermost != 0 ? innermost - pluginCode.start : 0;
    }

    template <Kind kind>
    void noteCall() noexcept
    {
        if constexpr (kind == Kind::heap)
            RealtimeCallCounter::noteHeapCall();
        else if constexpr (kind == Kind::lock)
            RealtimeCallCounter::noteMutexLock();
        else
            RealtimeCallCounter::noteSystemCall();
    }

    // One stand-in per hooked import, made from the import's own declaration: it notes the call for the counter
    // armed on this thread, if any, then calls what the DLL called before.
    template <typename Tag, typename Signature>
    struct StandIn;

    template <typename Tag, typename Return, typename... Args>
    struct StandIn<Tag, Return (Args...)>
    {
        static inline void* original = nullptr;

        static Return call (Args... args)
        {
            noteCall<Tag::kind()>();
            return reinterpret_cast<Return (*) (Args...)> (original) (args...);
        }

        static ImportTableHooks::Hook hook() { return { Tag::name(), (void*) &call, &original }; }
    };

    // The C runtime declares its functions with attributes (malloc, nonnull) that a function type does not keep,
    // and GCC says so for each stand-in made from one; they change nothing about how the function is called.
    #pragma GCC diagnostic ignored "-Wignored-attributes"

   #define DIRAZOZU2_STAND_IN(callKind, function)                                                                \
    [] {                                                                                                          \
        struct Tag                                                                                                \
        {                                                                                                         \
            static constexpr Kind kind() { return Kind::callKind; }                                               \
            static constexpr const char* name() { return #function; }                                             \
        };                                                                                                        \
        return StandIn<Tag, decltype (::function)>::hook();                                                       \
    }()

    // A variadic function cannot hand its arguments on, so its stand-in calls the va_list form, taken from the
    // DLL that exported the original (the C runtime exports both).
    struct FormattedOutput
    {
        static inline void* printfOriginal = nullptr;
        static inline void* fprintfOriginal = nullptr;
        static inline void* fwprintfOriginal = nullptr;
        static inline decltype (&::vprintf) vprintfForm = nullptr;
        static inline decltype (&::vfprintf) vfprintfForm = nullptr;
        static inline decltype (&::vfwprintf) vfwprintfForm = nullptr;

        static int countedPrintf (const char* format, ...)
        {
            noteCall<Kind::system>();
            va_list arguments;
            va_start (arguments, format);
            const auto written = vprintfForm (format, arguments);
            va_end (arguments);
            return written;
        }

        static int countedFprintf (FILE* stream, const char* format, ...)
        {
            noteCall<Kind::system>();
            va_list arguments;
            va_start (arguments, format);
            const auto written = vfprintfForm (stream, format, arguments);
            va_end (arguments);
            return written;
        }

        static int countedFwprintf (FILE* stream, const wchar_t* format, ...)
        {
            noteCall<Kind::system>();
            va_list arguments;
            va_start (arguments, format);
            const auto written = vfwprintfForm (stream, format, arguments);
            va_end (arguments);
            return written;
        }

        /** Looks the va_list forms up beside the originals; false if one was hooked and its form is missing. */
        static bool findListForms()
        {
            const auto beside = [] (void* original, const char* name) -> void*
            {
                HMODULE exporter = nullptr;
                if (original == nullptr
                    || ! ::GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                               static_cast<LPCWSTR> (original), &exporter))
                    return nullptr;
                return reinterpret_cast<void*> (::GetProcAddress (exporter, name));
            };

            vprintfForm = reinterpret_cast<decltype (vprintfForm)> (beside (printfOriginal, "vprintf"));
            vfprintfForm = reinterpret_cast<decltype (vfprintfForm)> (beside (fprintfOriginal, "vfprintf"));
            vfwprintfForm = reinterpret_cast<decltype (vfwprintfForm)> (beside (fwprintfOriginal, "vfwprintf"));
            return (printfOriginal == nullptr || vprintfForm != nullptr) && (fprintfOriginal == nullptr || vfprintfForm != nullptr)
                   && (fwprintfOriginal == nullptr || vfwprintfForm != nullptr);
        }
    };

    // What the plug-in DLL imports (x86_64-w64-mingw32-objdump -p on the release build) that allocates or frees,
    // takes a lock or waits, or opens, reads, writes or closes a file, a pipe or the console; the deliberately
    // faulty test plug-in imports nothing of these classes that is not here. Only the plug-in's own calls reach
    // the stand-ins: the table is its DLL's.
    std::vector<ImportTableHooks::Hook> makeHooks()
    {
        return {
            // The heap: the C runtime's, which operator new and delete come down to, and Windows' own.
            DIRAZOZU2_STAND_IN (heap, malloc),
            DIRAZOZU2_STAND_IN (heap, calloc),
            DIRAZOZU2_STAND_IN (heap, realloc),
            DIRAZOZU2_STAND_IN (heap, free),
            DIRAZOZU2_STAND_IN (heap, _aligned_malloc),
            DIRAZOZU2_STAND_IN (heap, _aligned_free),
            DIRAZOZU2_STAND_IN (heap, _strdup),
            DIRAZOZU2_STAND_IN (heap, GlobalAlloc),
            DIRAZOZU2_STAND_IN (heap, GlobalFree),
            DIRAZOZU2_STAND_IN (heap, LocalFree),
            // Locks and waits. A try-lock never blocks and is not counted, as on Linux.
            DIRAZOZU2_STAND_IN (lock, EnterCriticalSection),
            DIRAZOZU2_STAND_IN (lock, WaitForSingleObject),
            DIRAZOZU2_STAND_IN (lock, WaitForMultipleObjects),
            DIRAZOZU2_STAND_IN (lock, Sleep),
            // Files, pipes and the console, through Windows...
            DIRAZOZU2_STAND_IN (system, CreateFileW),
            DIRAZOZU2_STAND_IN (system, ReadFile),
            DIRAZOZU2_STAND_IN (system, WriteFile),
            DIRAZOZU2_STAND_IN (system, FlushFileBuffers),
            DIRAZOZU2_STAND_IN (system, DeviceIoControl),
            DIRAZOZU2_STAND_IN (system, OutputDebugStringA),
            DIRAZOZU2_STAND_IN (system, OutputDebugStringW),
            // ...and through the C runtime, whose streams and descriptors buffer in the DLL that exports them.
            DIRAZOZU2_STAND_IN (system, fopen),
            DIRAZOZU2_STAND_IN (system, _wfopen),
            DIRAZOZU2_STAND_IN (system, fclose),
            DIRAZOZU2_STAND_IN (system, fflush),
            DIRAZOZU2_STAND_IN (system, fread),
            DIRAZOZU2_STAND_IN (system, fwrite),
            DIRAZOZU2_STAND_IN (system, fputs),
            DIRAZOZU2_STAND_IN (system, fputc),
            DIRAZOZU2_STAND_IN (system, fputwc),
            DIRAZOZU2_STAND_IN (system, putc),
            DIRAZOZU2_STAND_IN (system, putwc),
            DIRAZOZU2_STAND_IN (system, getc),
            DIRAZOZU2_STAND_IN (system, getwc),
            DIRAZOZU2_STAND_IN (system, fgetwc),
            DIRAZOZU2_STAND_IN (system, vfprintf),
            DIRAZOZU2_STAND_IN (system, _write),
            DIRAZOZU2_STAND_IN (system, _read),
            { "printf", (void*) &FormattedOutput::countedPrintf, &FormattedOutput::printfOriginal },
            { "fprintf", (void*) &FormattedOutput::countedFprintf, &FormattedOutput::fprintfOriginal },
            { "fwprintf", (void*) &FormattedOutput::countedFwprintf, &FormattedOutput::fwprintfOriginal },
        };
    }

   #undef DIRAZOZU2_STAND_IN

    HMODULE findModule (const juce::File& binaryOrFolder)
    {
        HMODULE modules[modulesExamined];
        DWORD bytesNeeded = 0;
        if (! ::EnumProcessModules (::GetCurrentProcess(), modules, sizeof (modules), &bytesNeeded))
            return nullptr;

        const auto count = std::min<DWORD> (bytesNeeded / sizeof (HMODULE), modulesExamined);
        for (DWORD i = 0; i < count; ++i)
        {
            wchar_t name[32768];
            const auto length = ::GetModuleFileNameW (modules[i], name, 32768);
            const juce::File file (juce::String (name, (size_t) length));
            if (length > 0 && length < 32768 && (file == binaryOrFolder || file.isAChildOf (binaryOrFolder)))
            {
                std::strncpy (pluginBinaryPath, file.getFullPathName().toRawUTF8(), sizeof (pluginBinaryPath) - 1);
                return modules[i];
            }
        }

        return nullptr;
    }
}

// A debugger breakpoint here stops where a counted thread made a call the audio callback must not make.
extern "C" __attribute__ ((noinline)) void dirazozu2RealtimeViolation() { asm volatile (""); }

bool RealtimeCallCounter::isAvailable() noexcept { return ! observationFailed; }
bool RealtimeCallCounter::observesLocksAndSystemCalls() noexcept { return true; }
const char* RealtimeCallCounter::getPluginBinaryPath() noexcept { return pluginBinaryPath; }

bool RealtimeCallCounter::observePluginLoadedFrom (const char* path) noexcept
{
    auto* plugin = findModule (juce::File (juce::String::fromUTF8 (path)));
    if (plugin != nullptr)
    {
        pluginCode = codeOf (plugin);
        executableCode = codeOf (::GetModuleHandleW (nullptr));
        pluginSymbols = std::make_unique<ModuleSymbols> (juce::File (juce::String::fromUTF8 (pluginBinaryPath)));

        const auto hooks = makeHooks();
        const auto hooked = ImportTableHooks::install (plugin, hooks.data(), (int) hooks.size());
        observationFailed = hooked == 0 || ! FormattedOutput::findListForms();
    }
    else
    {
        observationFailed = true;
    }

    // Zero counts from hooks never installed would read as a pass.
    return ! observationFailed;
}

__attribute__ ((noinline)) void RealtimeCallCounter::note (RealtimeCallSite::Kind kind) noexcept
{
    if (! armedOnThisThread())
        return;

    count (kind, findSite());
    dirazozu2RealtimeViolation();
}
