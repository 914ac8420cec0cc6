// Interposes the C allocator in the test binary (operator new ends up there too), so a tracker sees every heap
// call on its thread: JUCE's HeapBlock, and so AudioBuffer, calls malloc directly.
#include "AllocationTracker.h"

#include <cstddef>
#include <new>

namespace
{
    thread_local AllocationTracker* activeTracker = nullptr;
}

// A debugger breakpoint here shows where a tracked thread touched the heap.
extern "C" __attribute__ ((noinline)) void dirazozu2HeapCallWhileTracked() { asm volatile (""); }

AllocationTracker::AllocationTracker() : previous (activeTracker) { activeTracker = this; }
AllocationTracker::~AllocationTracker() { activeTracker = previous; }

void AllocationTracker::noteAllocation() noexcept
{
    if (activeTracker != nullptr)
    {
        ++activeTracker->allocations;
        dirazozu2HeapCallWhileTracked();
    }
}

void AllocationTracker::noteDeallocation() noexcept
{
    if (activeTracker != nullptr)
    {
        ++activeTracker->deallocations;
        dirazozu2HeapCallWhileTracked();
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizers own malloc; replacing operator new still catches most allocations there.
#include <cstdlib>
#include <new>

void* operator new (std::size_t size)
{
    AllocationTracker::noteAllocation();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept
{
    if (p != nullptr)
        AllocationTracker::noteDeallocation();
    std::free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }
// Every plain form is replaced, the non-throwing ones too: the sanitizer would otherwise see its own operator new
// released by our operator delete (through free) and report a mismatch (std::stable_sort's buffer does that).
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    AllocationTracker::noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p, const std::nothrow_t&) noexcept { operator delete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { operator delete (p); }

#else

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        AllocationTracker::noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        AllocationTracker::noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size)
    {
        AllocationTracker::noteAllocation();
        return __libc_realloc (memory, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        AllocationTracker::noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) { return memalign (alignment, size); }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL

        *result = memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    void free (void* memory)
    {
        if (memory != nullptr)
            AllocationTracker::noteDeallocation();

        __libc_free (memory);
    }
}

#endif
