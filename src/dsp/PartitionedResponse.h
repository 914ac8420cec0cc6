// One response cut as its band's layout says: a direct head, partition spectra, and the output it still owes.
#pragma once

#include "AlignedFloats.h"
#include "ConvolutionInput.h"

#include <cstdint>
#include <vector>

/** Renders the convolution of the band's input with one response, with zero latency. The partitions' results
    for coming samples wait in a ring per channel until those samples are rendered; the head is added as each
    sample arrives. */
class PartitionedResponse
{
public:
    /** Cuts response for the input's layout and sizes the pending output for its channels. Allocates. */
    void prepare (const std::vector<float>& response, const ConvolutionInput& input);

    /** Sizes this one to hold a blend of the responses of a band with the input's layout. Allocates. */
    void prepareBlend (const ConvolutionInput& input);

    /** Makes this (prepared with prepareBlend) the response weightA a + weightB b, b optional: convolving once with
        the blend gives what convolving with both and weighting gives, while no weight moves. */
    void makeBlend (const PartitionedResponse& a, float weightA, const PartitionedResponse* b, float weightB) noexcept;

    /** Adds weight times what other still owes to what this one owes. */
    void addPendingFrom (const PartitionedResponse& other, float weight) noexcept;

    /** Drops the output still owed: a later start begins from the band's history, not from stale results. */
    void reset() noexcept;

    /** Writes the convolution for the count samples just pushed to input into the first numChannels channels of
        output, from startSample on. */
    void render (const ConvolutionInput& input, float* const* output, int numChannels, int startSample, int count) noexcept;

    /** Adds what the levels just transformed (a mask from ConvolutionInput) contribute to the coming samples. */
    void accumulate (ConvolutionInput& input, std::uint32_t dueLevels) noexcept;

    /** For a response that starts rendering again: adds what every level's last transform owes the samples from
        now on, as if it had rendered all along. */
    void catchUp (ConvolutionInput& input) noexcept;

private:
    void allocate (const ConvolutionInput& input, int length);

    struct LevelPartitions
    {
        int count = 0;   // partitions that hold part of this response; trailing silent ones are left out
        int used = 0;    // of those, the ones that are not silent: all of them, or as many as the blend's parts use
        int stride = 0;
        AlignedFloats real, imaginary; // count spectra, scaled by the inverse transform's 1 / size
    };

    void addLevel (ConvolutionInput& input, int level, std::int64_t boundary, std::int64_t firstOwed) noexcept;

    std::vector<float> head; // the first samples of the response, reversed, padded at the front to the head length
    std::vector<LevelPartitions> levels;
    std::vector<AlignedFloats> pending; // per channel, a ring indexed by sample time
    int pendingMask = 0;
};
