// The layout chosen for a block size keeps zero latency and costs least of the layouts the engine can play.
#include "dsp/ConvolutionLayout.h"

#include <gtest/gtest.h>

TEST (ConvolutionLayoutTest, TheLayoutChosenForABlockSizeIsOnTimeCoversTheResponseAndCostsLeast)
{
    for (const auto length : { 1, 64, 65, 3714, 8084, 16168, 32335 })
        for (const auto prepared : { 1, 64, 100, 128, 256, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << "response of " << length << ", blocks of " << prepared);
            const auto layout = ConvolutionLayout::forBlocks (length, prepared);
            ASSERT_EQ (layout.headLength, ConvolutionLayout::headLengthFor (prepared));

            // Each level starts where the last ended, at a multiple of its size and at least one size in, so that a
            // partition's products are ready before its first output is due; sizes grow by whole factors.
            auto end = layout.headLength;
            auto size = layout.headLength;
            for (const auto& level : layout.levels)
            {
                EXPECT_EQ (level.offset, end);
                EXPECT_EQ (level.offset % level.blockSize, 0);
                EXPECT_GE (level.offset, level.blockSize);
                EXPECT_EQ (level.blockSize % size, 0);
                EXPECT_GT (level.partitions, 0);
                end = level.end();
                size = level.blockSize;
            }
            EXPECT_GE (end, length);
            EXPECT_LE (layout.largestBlock(), ConvolutionLayout::largestBlockLimit);

            for (auto largest = layout.headLength; largest <= ConvolutionLayout::largestBlockLimit; largest *= 2)
                for (auto growth = 2; growth <= 64; growth *= 2)
                    EXPECT_LE (layout.costPerSample(),
                               ConvolutionLayout::forLength (length, layout.headLength, largest, growth).costPerSample())
                        << "largest " << largest << ", growth " << growth;
        }

    // What the counts showed: in blocks of 64 at 48 kHz the bands' responses go from head-sized partitions straight
    // to the largest, one level of transforms fewer than growing by eight to 2048 took.
    const auto smallBlocks = ConvolutionLayout::forBlocks (8084, 64);
    ASSERT_EQ (smallBlocks.levels.size(), 2u);
    EXPECT_EQ (smallBlocks.levels[0].blockSize, 64);
    EXPECT_LT (smallBlocks.costPerSample(), ConvolutionLayout::forLength (8084, 64).costPerSample());
}
