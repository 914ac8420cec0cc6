// Partition sizes chosen from the response length alone, so every block size of one band agrees.
#include "ConvolutionLayout.h"

#include <algorithm>

ConvolutionLayout ConvolutionLayout::forLength (int responseLength, int headLength, int largestBlock, int growth)
{
    ConvolutionLayout layout;
    layout.headLength = headLength;

    largestBlock = std::max (largestBlock, headLength);
    auto offset = headLength;

    for (auto blockSize = headLength; offset < responseLength; blockSize = std::min (blockSize * growth, largestBlock))
    {
        const auto remaining = (responseLength - offset + blockSize - 1) / blockSize;

        // Enough partitions that the next level starts at a multiple of its own, larger size.
        const auto next = std::min (blockSize * growth, largestBlock);
        auto partitions = (std::max (next, (offset + next - 1) / next * next) - offset) / blockSize;

        if (blockSize >= largestBlock || partitions >= remaining)
            partitions = remaining;

        layout.levels.push_back ({ blockSize, offset, partitions });
        offset += partitions * blockSize;
    }

    return layout;
}

double ConvolutionLayout::costPerSample() const noexcept
{
    // Counted on the bands' transforms and products (bench/counts): a transform of twice a period there and one
    // back cost close to the same per sample at every size the bands use, and a partition's products cost about
    // this much per bin.
    constexpr double transformsOfALevel = 45.0, productsOfABin = 2.5;

    auto cost = productsOfABin * (double) (headLength + 1) / (double) headLength;
    for (const auto& level : levels)
        cost += transformsOfALevel + productsOfABin * level.partitions * (double) (level.blockSize + 1) / (double) level.blockSize;
    return cost;
}

ConvolutionLayout ConvolutionLayout::forBlocks (int responseLength, int maximumBlockSize)
{
    const auto head = headLengthFor (maximumBlockSize);
    auto best = forLength (responseLength, head);
    auto bestCost = best.costPerSample();

    // Ties go to the first found: the smaller largest size, then the slower growth, which keep less history.
    for (auto largest = head; largest <= largestBlockLimit; largest *= 2)
        for (auto growth = 2; growth <= std::max (2, largest / head); growth *= 2)
        {
            auto candidate = forLength (responseLength, head, largest, growth);
            const auto cost = candidate.costPerSample();
            if (cost < bestCost)
            {
                best = std::move (candidate);
                bestCost = cost;
            }
        }

    return best;
}

int ConvolutionLayout::headLengthFor (int maximumBlockSize)
{
    auto head = shortestHead;
    while (head < longestHead && head * 2 <= maximumBlockSize)
        head *= 2;
    return head;
}
