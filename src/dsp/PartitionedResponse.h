// One response convolved with a band's input: its cut (shared, or a blend of its own) and the output it still owes.
#pragma once

#include "AlignedFloats.h"
#include "ConvolutionInput.h"
#include "ResponsePartitions.h"

#include <cstdint>
#include <memory>
#include <vector>

/** Renders the convolution of the band's input with one response, with zero latency. The partitions' results
    for coming samples wait in a ring per channel until those samples are rendered; the head is added as each
    chunk arrives, directly or through the input's transform of its newest window. */
class PartitionedResponse
{
public:
    /** Convolves with partitions cut for the input's layout (shared with any other band that plays them) and
        sizes the pending output for its channels. Allocates. */
    void prepare (std::shared_ptr<const ResponsePartitions> partitions, const ConvolutionInput& input);

    /** The same with response cut here, for this one alone. */
    void prepare (const std::vector<float>& response, const ConvolutionInput& input);

    /** Sizes this one to hold a blend of the responses of a band with the input's layout. Allocates. */
    void prepareBlend (const ConvolutionInput& input);

    /** Makes this (prepared with prepareBlend) the response weightA a + weightB b, b optional: convolving once with
        the blend gives what convolving with both and weighting gives, while no weight moves. */
    void makeBlend (const PartitionedResponse& a, float weightA, const PartitionedResponse* b, float weightB) noexcept;

    /** Adds weight times what other still owes to what this one owes. */
    void addPendingFrom (ConvolutionInput& input, PartitionedResponse& other, float weight) noexcept;

    /** Drops the output still owed: a later start begins from the band's history, not from stale results. */
    void reset() noexcept;

    /** Writes the convolution for the count samples just pushed to input into the first numChannels channels of
        output, from startSample on. */
    void render (ConvolutionInput& input, float* const* output, int numChannels, int startSample, int count) noexcept;

    /** Adds what the levels just transformed (a mask from ConvolutionInput) contribute to the coming samples. */
    void accumulate (ConvolutionInput& input, std::uint32_t dueLevels) noexcept;

    /** For a response that starts rendering again: adds what every level's last transform owes the samples from
        now on, as if it had rendered all along. */
    void catchUp (ConvolutionInput& input) noexcept;

private:
    void allocatePending (const ConvolutionInput& input);

    void addLevel (ConvolutionInput& input, int level, std::int64_t boundary, std::int64_t firstOwed) noexcept;

    /** Transforms a spectrum held back for the first level into the ring after all. */
    void releaseFirstLevel (ConvolutionInput& input) noexcept;

    /** Transforms first's sum of products back, and second's with it when there is one (through one complex
        transform); returns the result, interleaved for a pair, in the input's signal array. */
    static const float* transformBack (ConvolutionInput& input, const RealTransform& real, const PairedTransform& paired,
                                       float* first, float* second) noexcept;
    /** Adds count samples of a result from sample from on to first, and for a pair (second not null) to second. */
    static void addBack (const float* result, float* first, float* second, int from, int count) noexcept;

    float* owedSpectrum (int channel) noexcept { return firstLevelOwed.get() + channel * firstLevelStride; }

    std::shared_ptr<const ResponsePartitions> sharedCut;
    std::unique_ptr<ResponsePartitions> blend;
    const ResponsePartitions* cut = nullptr; // one of the two
    std::vector<AlignedFloats> pending; // per channel, a ring indexed by sample time
    int pendingMask = 0;

    // The first level's partitions cover the period after each of its boundaries, the one a whole-period chunk
    // renders through the head's transform of the same size; their sum is held as a spectrum until then, and
    // both are transformed back at once. A shorter chunk releases it into the ring.
    AlignedFloats firstLevelOwed; // per channel
    int firstLevelStride = 0;
    std::int64_t firstLevelOwedFrom = -1; // the boundary it is owed from, or -1 when nothing is held
};
