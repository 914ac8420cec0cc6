// Counts heap allocations and frees made on the calling thread while a tracker is alive.
#pragma once

class AllocationTracker
{
public:
    AllocationTracker();
    ~AllocationTracker();

    AllocationTracker (const AllocationTracker&) = delete;
    AllocationTracker& operator= (const AllocationTracker&) = delete;

    int getAllocations() const noexcept { return allocations; }
    int getDeallocations() const noexcept { return deallocations; }

    /** Heap traffic of any kind, which an audio callback must not cause. */
    int getHeapCalls() const noexcept { return allocations + deallocations; }

    // Called by the replaced global allocation functions.
    static void noteAllocation() noexcept;
    static void noteDeallocation() noexcept;

private:
    AllocationTracker* previous = nullptr;
    int allocations = 0;
    int deallocations = 0;
};
