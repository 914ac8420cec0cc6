// How a band's responses are cut for zero-latency convolution: a head, then partitions that grow in size.
#pragma once

#include <vector>

/** The first headLength samples of a response, the head, meet input that arrived in the very block being rendered,
    so they are convolved as each chunk of input arrives: directly for a short chunk, through one transform of the
    newest 2 * headLength samples for a longer one. The rest is cut into partitions convolved through FFTs; a
    partition of size B that starts at least B samples into the response can be computed once B new input samples
    have arrived and still be in time. Each level of partitions is growth times the size of the last (at most the
    largest size) and starts at a multiple of its own size, which keeps it on time; the last level, at the largest
    size, takes whatever is left. Few levels keep the transforms per sample few; growing sizes keep the partitions
    few. A head as long as the host's blocks lets a whole block through one transform, so the head follows the
    prepared block size; the first level's partitions are head-sized.

    Which levels follow depends on the head and the response's length (forBlocks): every level costs a transform
    of each new period and one back per response, some 45 instructions a sample whatever its size, where each
    partition costs about 2.5 for its products. A short head would pay for a level more than a long one, as the way
    from a head of 64 to the largest size takes more levels; so the levels are chosen to cost least, and a head of
    64 goes straight to partitions of 1024 where 512 has one of 512 first. Measured by counting instructions
    (bench/counts) and timed (bench/core/ProcessorBench.cpp) at 48 kHz, blocks of 64, 128 and 512. */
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

    static constexpr int shortestHead = 64;
    static constexpr int longestHead = 512;
    static constexpr int defaultLargestBlock = 2048;
    static constexpr int defaultGrowth = 8;
    /** The sizes forBlocks chooses the largest from. */
    static constexpr int largestBlockLimit = 8192;

    int headLength = 0;
    std::vector<Level> levels;

    /** headLength, largestBlock and growth are powers of two; a largestBlock below headLength counts as headLength. */
    static ConvolutionLayout forLength (int responseLength, int headLength = shortestHead,
                                        int largestBlock = defaultLargestBlock, int growth = defaultGrowth);

    /** The head for blocks of up to maximumBlockSize samples: the longest power of two they fill, within
        shortestHead and longestHead. A longer head would make every short block a host sends pay for its
        transform. */
    static int headLengthFor (int maximumBlockSize);

    /** The layout for a response of responseLength played in blocks of up to maximumBlockSize: the head for the
        blocks, then of every largest size and growth forLength takes the one whose levels and partitions cost
        least (costPerSample). */
    static ConvolutionLayout forBlocks (int responseLength, int maximumBlockSize);

    /** The estimated instructions a sample of one channel costs a response cut this way: the transforms of every
        level and the products of every partition, the head's included. */
    double costPerSample() const noexcept;

    int largestBlock() const noexcept { return levels.empty() ? headLength : levels.back().blockSize; }
};
