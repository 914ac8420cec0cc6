// An equaliser band made of keyed impulse responses, rendered as a ramped blend of the two nearest the position.
#pragma once

#include "InterpolatableConvolution.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class IRInterpProcessor
{
public:
    IRInterpProcessor() = default;

    /** Registers one response (a whole WAV file in memory) at a key, with a gain in dB. Construction only. */
    void setIRForValue (const void* data, int size, float key, float gainDb);

    /** Moves the blend to a position (clamped into the key range); the weights glide there over 0.05 s. */
    void setParamValue (float position);

    /** Takes the responses rebuilt for the host's rate and cut for its block size from the process's library
        (building what no instance has built yet) and sizes what the band plays with for its channels; the weights
        settle at position 0. Allocates and may wait for another thread building the same pieces; the audio thread
        never does either. */
    void prepare (double sampleRate, int blockSize, int numChannels, float unused = 0.0f);

    /** Replaces the block by the blended convolution, in place. */
    void process (juce::AudioBuffer<float>& buffer);

    std::size_t getNumEntries() const noexcept { return convolutions.size(); }
    const InterpolatableConvolution& getEntry (std::size_t index) const { return convolutions[index]; }

    const ResponseLibrary& getLibrary() const noexcept { return *library; }

private:
    // Declared first, so that the entries, which refer to it, go before it.
    std::shared_ptr<ResponseLibrary> library = ResponseLibrary::getShared();
    // A deque keeps every entry where it was built: the entries are neither copyable nor movable.
    std::deque<InterpolatableConvolution> convolutions;
    std::vector<std::uint64_t> order;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    std::optional<float> positionOfTargets; // the (clamped) position the weights' targets were set for

    /** While no weight moves, the band convolves once with the weighted sum of its (at most two) steady responses
        instead of with each; the output is the same. Returns whether the blend renders this block, and sets restart
        when the entries must take their output back from it. */
    bool updateBlend (bool& restart);

    /** The entry that is all the band plays while it is a plain gain with a steady weight and no other entry
        sounds or owes output (its flat setting, settled), or nullptr. */
    InterpolatableConvolution* settledPlainGain() noexcept;

    // The input every entry convolves with, shared so that it is transformed once per band.
    ConvolutionInput input;
    PartitionedResponse blend;
    juce::AudioBuffer<float> blendOutput;
    bool blendRenders = false;
    bool blendHasNoOtherEntry = false; // no entry outside the blend sounds (a plain gain would, on its own)
    bool blendRendersAlone = false;    // ... and the entries settled in the blend's first block
    bool targetsMoved = true;          // since the blend was made (or looked at while the weights ramped)
    const InterpolatableConvolution* blendedEntries[2] {};
    float blendedWeights[2] {};
    std::vector<const float*> chunk;  // one pointer per prepared channel into the block being pushed
    std::vector<float> silence;       // what a channel the block lacks, or a block flagged silent, pushes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRInterpProcessor)
};
