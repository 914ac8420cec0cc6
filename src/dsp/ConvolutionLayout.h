// How a band's responses are cut for zero-latency convolution: a direct head, then partitions that grow in size.
#pragma once

#include <vector>

/** The first headLength samples of a response are convolved directly, sample by sample, so the output needs no
    input it has not yet seen. The rest is cut into partitions convolved through FFTs; a partition of size B that
    starts at least B samples into the response can be computed once B new input samples have arrived and still be
    in time. Each level of partitions is growth times the size of the last and starts at a multiple of its own
    size, which keeps it on time; the last level, at the largest size, takes whatever is left. Few levels keep the
    transforms per sample few; growing sizes keep the partitions few. The defaults were chosen by measuring the
    bands (bench/core/ProcessorBench.cpp) at blocks of 64 and 512. */
struct ConvolutionLayout
{
    struct Level
    {
        int blockSize = 0;
        int offset = 0;     // into the response, a multiple of blockSize and at least blockSize
        int partitions = 0;

        /** How many of its past input spectra the level reads: the partition at offset + p * blockSize is fed
            the spectrum from offset / blockSize - 1 + p periods ago. */
        int historyDepth() const noexcept { return offset / blockSize + partitions - 1; }
        int end() const noexcept { return offset + partitions * blockSize; }
    };

    static constexpr int defaultHeadLength = 64;
    static constexpr int defaultLargestBlock = 4096;
    static constexpr int defaultGrowth = 8;

    int headLength = 0;
    std::vector<Level> levels;

    /** headLength, largestBlock and growth are powers of two, largestBlock at least headLength. */
    static ConvolutionLayout forLength (int responseLength, int headLength = defaultHeadLength,
                                        int largestBlock = defaultLargestBlock, int growth = defaultGrowth);

    int largestBlock() const noexcept { return levels.empty() ? headLength : levels.back().blockSize; }
};
