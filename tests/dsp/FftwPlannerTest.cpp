// FFTW's planner tables go with the last plan, so a host that unloads the plug-in loses no memory to them.
#include "dsp/FftwPlanner.h"
#include "dsp/RealTransform.h"

#include "support/AllocationTracker.h"
#include "support/HeapInUse.h"

#include <gtest/gtest.h>

#include <memory>

TEST (FftwPlannerTest, TheLastPlanDestroyedTakesThePlannerTablesWithIt)
{
    ASSERT_EQ (FftwPlanner::getNumLivePlans(), 0);
    const auto before = heapInUse();
    AllocationTracker tracker;

    {
        auto first = std::make_unique<RealTransform> (4096);
        RealTransform second (512);
        EXPECT_EQ (FftwPlanner::getNumLivePlans(), 4);

        // One-off transforms while other plans live leave the count where it was.
        EXPECT_EQ (FftwPlanner::forward (std::vector<double> (1024, 1.0)).size(), 513u);
        EXPECT_EQ (FftwPlanner::getNumLivePlans(), 4);

        first.reset();
        EXPECT_EQ (FftwPlanner::getNumLivePlans(), 2);
    }

    EXPECT_EQ (FftwPlanner::getNumLivePlans(), 0);
    // Both planners take over a thousand blocks; every one must be back. The allocator's own count is exact only
    // under a sanitizer (malloc's arena keeps freed blocks on its per-thread lists as if in use); where malloc is
    // interposed, the tracker counts every call instead.
    EXPECT_GT (tracker.getAllocations(), 0);
    EXPECT_EQ (tracker.getAllocations(), tracker.getDeallocations());
   #if DIRAZOZU2_SANITIZER_HEAP
    EXPECT_EQ (heapInUse(), before);
   #else
    (void) before;
   #endif
}
