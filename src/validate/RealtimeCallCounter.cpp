// On Linux the validator's executable exports these replacements, so the hosted plug-in's calls resolve to them as well.
#include "RealtimeCallCounter.h"

namespace
{
    thread_local RealtimeCallCounter* activeCounter = nullptr;
}

RealtimeCallCounter::RealtimeCallCounter() noexcept : previous (activeCounter) { activeCounter = this; }
RealtimeCallCounter::~RealtimeCallCounter() { activeCounter = previous; }

bool RealtimeCallCounter::armedOnThisThread() noexcept { return activeCounter != nullptr; }

void RealtimeCallCounter::count (RealtimeCallSite::Kind kind, std::uintptr_t site) noexcept
{
    auto& calls = activeCounter->calls;
    (kind == RealtimeCallSite::Kind::heap ? calls.heapCalls : kind == RealtimeCallSite::Kind::lock ? calls.mutexLocks
                                                                                                  : calls.systemCalls)++;
    calls.addSite ({ site, kind, 1 });
}

#if defined(__linux__)

#include "ModuleSymbols.h"
#include "PassedThroughFunctions.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <execinfo.h>
#include <link.h>
#include <memory>
#include <new>

namespace
{
    // The unwinder locks and may allocate while it looks for the caller; those calls are the validator's own.
    thread_local bool findingCaller = false;

    struct CodeRange
    {
        std::uintptr_t start = 0, end = 0;
        bool contains (std::uintptr_t address) const noexcept { return address >= start && address < end; }
    };

    constexpr int maxRanges = 16;
    constexpr int framesExamined = 32;

    // Filled once before counting starts, then only read: the replaced functions must not allocate to find them.
    CodeRange pluginCode[maxRanges];
    int pluginRanges = 0;
    CodeRange executableCode[maxRanges];
    int executableRanges = 0;
    bool attributing = false;
    std::uintptr_t pluginBase = 0;
    char pluginBinaryPath[4096] {};
    std::unique_ptr<ModuleSymbols> pluginSymbols;

    bool inPassedThroughCode (std::uintptr_t address) noexcept
    {
        const auto* function = pluginSymbols != nullptr ? pluginSymbols->find (address - pluginBase) : nullptr;
        return function != nullptr && isPassedThrough (function->name);
    }

    bool inAny (const CodeRange* ranges, int count, std::uintptr_t address) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (ranges[i].contains (address))
                return true;
        return false;
    }

    // The three innermost frames are this function, note() and the replacement itself; past them, system libraries
    // and the runtime linked into the plug-in are only passed through, and the first other frame in either the
    // plug-in or this executable says who made the call (a lock inside the host's own event list, called by the
    // plug-in, is the host's). When the walk meets this executable's code past the plug-in's runtime alone (the
    // host calling into it), the plug-in's innermost frame stands for the call.
    constexpr int replacementFrames = 3;

    __attribute__ ((noinline)) bool madeByPlugin (std::uintptr_t& site) noexcept
    {
        if (! attributing)
            return true;

        void* frames[framesExamined];
        findingCaller = true;
        const auto count = ::backtrace (frames, framesExamined);
        findingCaller = false;
        std::uintptr_t innermost = 0;
        for (int i = replacementFrames; i < count; ++i)
        {
            const auto address = (std::uintptr_t) frames[i];
            if (inAny (pluginCode, pluginRanges, address))
            {
                if (innermost == 0)
                    innermost = address;
                if (! inPassedThroughCode (address))
                {
                    site = address - pluginBase;
                    return true;
                }
            }
            else if (inAny (executableCode, executableRanges, address))
            {
                break;
            }
        }

        if (innermost == 0)
            return false;
        site = innermost - pluginBase;
        return true;
    }

    int collectRanges (dl_phdr_info* info, std::size_t, void* bundlePath)
    {
        const auto* path = static_cast<const char*> (bundlePath);
        const auto isExecutable = info->dlpi_name == nullptr || info->dlpi_name[0] == 0;
        const auto isPlugin = ! isExecutable && std::strstr (info->dlpi_name, path) != nullptr;

        for (int h = 0; h < info->dlpi_phnum; ++h)
        {
            const auto& header = info->dlpi_phdr[h];
            if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0)
                continue;

            const CodeRange range { info->dlpi_addr + header.p_vaddr, info->dlpi_addr + header.p_vaddr + header.p_memsz };
            if (isExecutable && executableRanges < maxRanges)
                executableCode[executableRanges++] = range;
            else if (isPlugin && pluginRanges < maxRanges)
            {
                pluginCode[pluginRanges++] = range;
                pluginBase = info->dlpi_addr;
                std::strncpy (pluginBinaryPath, info->dlpi_name, sizeof (pluginBinaryPath) - 1);
            }
        }

        return 0;
    }
}

bool RealtimeCallCounter::observePluginLoadedFrom (const char* bundlePath) noexcept
{
    void* warmUp[4];
    ::backtrace (warmUp, 4); // loads the unwinder now, whose loading allocates

    pluginRanges = 0;
    executableRanges = 0;
    ::dl_iterate_phdr (collectRanges, const_cast<char*> (bundlePath));
    attributing = pluginRanges > 0;
    if (attributing)
        pluginSymbols = std::make_unique<ModuleSymbols> (juce::File (juce::String::fromUTF8 (pluginBinaryPath)));
    return attributing;
}

// A debugger breakpoint here stops where a counted thread made a call the audio callback must not make.
extern "C" __attribute__ ((noinline)) void dirazozu2RealtimeViolation() { asm volatile (""); }

bool RealtimeCallCounter::isAvailable() noexcept { return true; }

const char* RealtimeCallCounter::getPluginBinaryPath() noexcept { return pluginBinaryPath; }

__attribute__ ((noinline)) void RealtimeCallCounter::note (RealtimeCallSite::Kind kind) noexcept
{
    if (activeCounter == nullptr || findingCaller)
        return;

    std::uintptr_t site = 0;
    if (! madeByPlugin (site))
        return;

    count (kind, site);
    dirazozu2RealtimeViolation();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizers intercept malloc, locks and system calls themselves; operator new still shows most allocations.
#include <cstdlib>
#include <new>

bool RealtimeCallCounter::observesLocksAndSystemCalls() noexcept { return false; }

void* operator new (std::size_t size)
{
    RealtimeCallCounter::noteHeapCall();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept
{
    if (p != nullptr)
        RealtimeCallCounter::noteHeapCall();
    std::free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }
// Every plain form is replaced, the non-throwing ones too: the sanitizer would otherwise see its own operator new
// released by our operator delete (through free) and report a mismatch (std::stable_sort's buffer does that).
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    RealtimeCallCounter::noteHeapCall();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p, const std::nothrow_t&) noexcept { operator delete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { operator delete (p); }

#else

#include <dlfcn.h>
#include <pthread.h>
#include <sys/types.h>

bool RealtimeCallCounter::observesLocksAndSystemCalls() noexcept { return true; }

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
    ssize_t __read (int, void*, std::size_t);
    ssize_t __write (int, const void*, std::size_t);

    void* malloc (std::size_t size)
    {
        RealtimeCallCounter::noteHeapCall();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        RealtimeCallCounter::noteHeapCall();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size)
    {
        RealtimeCallCounter::noteHeapCall();
        return __libc_realloc (memory, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        RealtimeCallCounter::noteHeapCall();
        return __libc_memalign (alignment, size);
    }

    // Each replacement notes its own call: one more frame between it and the caller would hide the caller.
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        RealtimeCallCounter::noteHeapCall();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        RealtimeCallCounter::noteHeapCall();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* memory)
    {
        if (memory != nullptr)
            RealtimeCallCounter::noteHeapCall();

        __libc_free (memory);
    }

    ssize_t read (int file, void* data, std::size_t size)
    {
        RealtimeCallCounter::noteSystemCall();
        return __read (file, data, size);
    }

    ssize_t write (int file, const void* data, std::size_t size)
    {
        RealtimeCallCounter::noteSystemCall();
        return __write (file, data, size);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // glibc's own entry point is only a compatibility symbol, so it is looked up on first use; no guarded
        // static, whose guard could itself lock.
        using Lock = int (*) (pthread_mutex_t*);
        static Lock realLock = nullptr;
        if (realLock == nullptr)
            realLock = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        RealtimeCallCounter::noteMutexLock();
        return realLock (mutex);
    }
}

#endif

#elif ! defined(_WIN32)

// Nothing is replaced here (macOS), so nothing reaches note(). Windows has a form of its own, in
// RealtimeCallCounterWindows.cpp.
bool RealtimeCallCounter::isAvailable() noexcept { return false; }
bool RealtimeCallCounter::observePluginLoadedFrom (const char*) noexcept { return false; }
bool RealtimeCallCounter::observesLocksAndSystemCalls() noexcept { return false; }
const char* RealtimeCallCounter::getPluginBinaryPath() noexcept { return ""; }
void RealtimeCallCounter::note (RealtimeCallSite::Kind) noexcept {}

#endif
