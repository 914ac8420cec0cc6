// An equaliser band made of keyed impulse responses, rendered as a ramped blend of the two nearest the position.
#pragma once

#include "InterpolatableConvolution.h"

#include <cstdint>
#include <deque>
#include <vector>

class IRInterpProcessor
{
public:
    IRInterpProcessor() = default;

    /** Registers one response (a whole WAV file in memory) at a key, with a gain in dB. Construction only. */
    void setIRForValue (const void* data, int size, float key, float gainDb);

    /** Moves the blend to a position (clamped into the key range); the weights glide there over 0.05 s. */
    void setParamValue (float position);

    /** Builds every engine for the host's rate, block size and channels; the weights settle at position 0. */
    void prepare (double sampleRate, int blockSize, int numChannels, float unused = 0.0f);

    /** Replaces the block by the blended convolution, in place. */
    void process (juce::AudioBuffer<float>& buffer);

    std::size_t getNumEntries() const noexcept { return convolutions.size(); }
    const InterpolatableConvolution& getEntry (std::size_t index) const { return convolutions[index]; }

private:
    // A deque keeps every entry where it was built: the engines are neither copyable nor movable.
    std::deque<InterpolatableConvolution> convolutions;
    std::vector<std::uint64_t> order;
    float minValue = 0.0f;
    float maxValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRInterpProcessor)
};
