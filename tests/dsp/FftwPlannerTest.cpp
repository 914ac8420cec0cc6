// FFTW as the plug-in uses it: the planner tables go with the last plan, and the plans run vector codelets.
#include "dsp/ConvolutionLayout.h"
#include "dsp/FftwPlanner.h"
#include "dsp/PairedTransform.h"
#include "dsp/RealTransform.h"

#include "support/AllocationTracker.h"
#include "support/HeapInUse.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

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

TEST (FftwPlannerTest, TheConvolutionsTransformsRunThisProcessorsVectorCodelets)
{
    // FFTW's vector codelets are named for their instruction set: NEON on 64-bit ARM, SSE2 or AVX on x86-64.
   #if defined(__aarch64__)
    const std::vector<std::string> families { "_neon" };
   #elif defined(__x86_64__)
    const std::vector<std::string> families { "_sse2", "_avx" };
   #else
    GTEST_SKIP() << "no vector codelets known for this processor";
   #endif

    const auto expectVectorised = [&families] (const std::string& plans, const char* kind, int size)
    {
        std::cout << kind << ' ' << size << ": " << plans;

        bool vectorised = false;
        for (const auto& family : families)
            vectorised = vectorised || plans.find (family) != std::string::npos;
        EXPECT_TRUE (vectorised) << kind << ' ' << size << "-point plans:\n" << plans;
    };

    // The head's shortest and longest transforms and the largest partitions', of a lone channel (real) and of
    // a channel pair (complex), as the bands run them.
    for (const auto size : { 2 * ConvolutionLayout::shortestHead, 2 * ConvolutionLayout::longestHead,
                             2 * ConvolutionLayout::defaultLargestBlock })
    {
        expectVectorised (RealTransform (size).describePlans(), "real", size);
        expectVectorised (PairedTransform (size).describePlans(), "paired", size);
    }
}
