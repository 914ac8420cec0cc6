// One response cut for a band's layout: its head, reversed, and the spectra of its head and of its partitions.
#pragma once

#include "AlignedFloats.h"
#include "ConvolutionPlans.h"

#include <vector>

/** What a response contributes to the convolution, decided by the response and the layout alone: made once, it
    is only read while rendering, so every band that plays the response at that rate and layout can read the same
    one. A band's blend of its steady responses is the one kind written after it is made, by its own band. */
class ResponsePartitions
{
public:
    /** Cuts response for the plans' layout. Allocates and transforms; the plans need no lock to run. */
    ResponsePartitions (const std::vector<float>& response, const ConvolutionPlans& plans);

    /** Room for any response of the layout, all zero: what a blend is made in. */
    explicit ResponsePartitions (const ConvolutionPlans& plans);

    struct LevelPartitions
    {
        int count = 0;   // partitions that hold part of this response; trailing silent ones are left out
        int used = 0;    // of those, the ones that are not silent: all of them, or as many as the blend's parts use
        int stride = 0;
        AlignedFloats real, imaginary; // count spectra, scaled by the inverse transform's 1 / size
    };

    /** Makes this (made for room) the response weightA a + weightB b, b optional. */
    void makeBlend (const ResponsePartitions& a, float weightA, const ResponsePartitions* b, float weightB) noexcept;

    std::vector<float> head; // the first samples of the response, reversed, padded at the front to the head length
    AlignedFloats headReal, headImaginary; // the head's spectrum at twice its length, scaled like the partitions
    std::vector<LevelPartitions> levels;

private:
    void allocate (const ConvolutionPlans& plans, int length);
};
