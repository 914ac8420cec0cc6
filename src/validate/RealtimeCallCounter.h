// Counts heap calls, mutex locks and blocking system calls made by the calling thread while a counter is armed.
#pragma once

#include <cstdint>

/** A place in the plug-in's code that made a forbidden call: the innermost frame inside the plug-in. */
struct RealtimeCallSite
{
    enum class Kind { heap, lock, system };

    std::uintptr_t offsetInPlugin = 0; // from the start of the plug-in's shared object, for addr2line
    Kind kind = Kind::heap;
    int calls = 0;
};

struct RealtimeCalls
{
    static constexpr int maxSites = 16;

    int heapCalls = 0;
    int mutexLocks = 0;
    int systemCalls = 0;
    RealtimeCallSite sites[maxSites];
    int numSites = 0;

    void addSite (const RealtimeCallSite& site) noexcept
    {
        for (int i = 0; i < numSites; ++i)
            if (sites[i].offsetInPlugin == site.offsetInPlugin && sites[i].kind == site.kind)
                return (void) (sites[i].calls += site.calls);

        if (numSites < maxSites)
            sites[numSites++] = site;
    }

    RealtimeCalls& operator+= (const RealtimeCalls& other) noexcept
    {
        heapCalls += other.heapCalls;
        mutexLocks += other.mutexLocks;
        systemCalls += other.systemCalls;
        for (int i = 0; i < other.numSites; ++i)
            addSite (other.sites[i]);
        return *this;
    }
};

/** While an instance is alive, the calls the owning thread makes from inside the hosted plug-in's code to the heap,
    to locks and to file and console I/O are counted. The host's side of the callback (JUCE's hosting code in this
    executable) is not the plug-in's doing and is not counted.
    On Linux the executable's own malloc, free, pthread_mutex_lock, read and write replace the C library's for the
    whole process (ELF symbol interposition); on Windows the plug-in DLL's import table is pointed at stand-ins for
    the heap, lock, wait and I/O functions it imports (RealtimeCallCounterWindows.cpp). Elsewhere isAvailable() is
    false and every count stays at zero, which callers must not take for a pass. */
class RealtimeCallCounter
{
public:
    RealtimeCallCounter() noexcept;
    ~RealtimeCallCounter();

    RealtimeCallCounter (const RealtimeCallCounter&) = delete;
    RealtimeCallCounter& operator= (const RealtimeCallCounter&) = delete;

    const RealtimeCalls& getCalls() const noexcept { return calls; }

    /** Attributes calls to the plug-in whose code was loaded from path (its binary, or a folder holding it); call
        once its first instance exists, before any counter is armed. Returns false when no such code is loaded. */
    static bool observePluginLoadedFrom (const char* path) noexcept;

    /** Whether this platform's build counts anything at all: the one place that decides it. On Windows it becomes
        false when observePluginLoadedFrom() found nothing to hook, since nothing can then be counted. */
    static bool isAvailable() noexcept;

    /** Whether locks and system calls are observed in this build (sanitizers own those functions). */
    static bool observesLocksAndSystemCalls() noexcept;

    /** The plug-in's shared object as loaded (UTF-8), for naming call sites; empty before observePluginLoadedFrom(). */
    static const char* getPluginBinaryPath() noexcept;

    // Called by the replaced functions.
    static void noteHeapCall() noexcept { note (RealtimeCallSite::Kind::heap); }
    static void noteMutexLock() noexcept { note (RealtimeCallSite::Kind::lock); }
    static void noteSystemCall() noexcept { note (RealtimeCallSite::Kind::system); }

private:
    static void note (RealtimeCallSite::Kind kind) noexcept;
    /** Adds one call made at the site to the counter armed on this thread. */
    static void count (RealtimeCallSite::Kind kind, std::uintptr_t site) noexcept;
    static bool armedOnThisThread() noexcept;

    RealtimeCallCounter* previous = nullptr;
    RealtimeCalls calls;
};
