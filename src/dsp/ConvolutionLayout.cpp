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

int ConvolutionLayout::headLengthFor (int maximumBlockSize)
{
    auto head = shortestHead;
    while (head < longestHead && head * 2 <= maximumBlockSize)
        head *= 2;
    return head;
}
