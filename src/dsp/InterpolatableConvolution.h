// One keyed impulse response of a band: its response at the processing rate, its gain and its ramped blend weight.
#pragma once

#include "ConvolutionInput.h"
#include "PartitionedResponse.h"
#include "ResponseLibrary.h"

#include <juce_dsp/juce_dsp.h>

#include <optional>
#include <vector>

class InterpolatableConvolution
{
public:
    static constexpr double weightRampSeconds = 0.05;

    /** data points to a whole WAV file in memory; its first channel is the response, used at full length. The
        library decodes it, rebuilds it for rates and cuts it, sharing all that with every other band; the entry
        keeps only what it plays with. */
    InterpolatableConvolution (ResponseLibrary& library, const void* data, int size, float key, float gainDb);

    /** The response at a processing rate, taken from the library only when the rate differs from the last one;
        if no one has rebuilt it yet, rebuilder does. */
    const std::vector<float>& getResponseAt (double sampleRate, MinimumPhaseResponse& rebuilder);

    /** The response the entry convolves with since the last prepare (empty for a plain gain). */
    const std::vector<float>& getPreparedResponse() const noexcept;

    /** Takes the response cut for the band's plans (the input's) and settles the weight at its target. */
    void prepare (const juce::dsp::ProcessSpec& spec, const ConvolutionInput& input);

    /** Retargets the blend weight; before the first prepare the weight jumps there. */
    void setWeightTarget (float target) { weight.setGainLinear (target); }
    float getWeightTarget() const noexcept { return weight.getGainLinear(); }

    /** An entry renders while its weight ramps or its target is not 0. */
    bool isActive() const noexcept { return weight.isSmoothing() || weight.getGainLinear() != 0.0f; }

    bool isRamping() const noexcept { return weight.isSmoothing(); }

    /** True for an entry that convolves (not a plain gain) and renders its own output this block. */
    bool convolvesThisBlock() const noexcept { return rendersOwnOutput; }

    /** Starts a block of numSamples in numChannels: an entry that fell silent drops what it still owed; one that
        starts again, or that takes its output back from the band's blend (restart), catches up with the band's
        history. While the band renders a blend of its steady entries (blended), a convolving entry renders nothing
        itself. */
    void beginBlock (ConvolutionInput& input, int numChannels, int numSamples, bool blended, bool restart);

    /** The convolution for the samples just pushed to the band's input, into scratch from startSample on. */
    void renderChunk (ConvolutionInput& input, int startSample, int count) noexcept;
    void accumulate (ConvolutionInput& input, std::uint32_t dueLevels) noexcept { engine.accumulate (input, dueLevels); }

    /** Ends the block: a plain gain takes the input directly; then the weight is applied. */
    void finishBlock (const juce::AudioBuffer<float>& input);

    /** For a plain gain whose weight stands still, with no other entry of its band sounding or owing output: the
        block of its first numChannels channels scaled in place as beginBlock and finishBlock would scale it into
        the scratch, and the block's further channels cleared, as the band would leave them. */
    void processAloneInPlace (juce::AudioBuffer<float>& buffer, int numChannels);

    /** Neither sounds nor owes output from an earlier block: nothing for beginBlock to end. */
    bool isSettledSilent() const noexcept { return ! isActive() && ! wasActive; }

    const juce::AudioBuffer<float>& getScratch() const noexcept { return scratch; }
    bool wasRendering() const noexcept { return wasActive; }

    const float value;
    const float gain;

    /** A response that is one sample at frame 0 is a plain gain; it is applied directly, exactly at any rate. */
    bool isPlainGain() const noexcept { return plainGain.has_value(); }

    /** How often the entry took its response for a new processing rate; preparing again at one rate takes none. */
    int getResponseRebuilds() const noexcept { return responseRebuilds; }

private:
    ResponseLibrary& library;
    std::shared_ptr<const ResponseLibrary::Recorded> recorded; // null for a file that does not decode
    std::optional<float> plainGain;
    std::shared_ptr<const std::vector<float>> responseAtRate;
    double rateOfResponseAtRate = 0.0; // 0 until first asked for
    int responseRebuilds = 0;

public:
    /** The response cut for convolution, for the band's blend of its steady entries. */
    PartitionedResponse& getEngine() noexcept { return engine; }

private:
    PartitionedResponse engine;
    bool rendersOwnOutput = false;
    juce::AudioBuffer<float> scratch;
    juce::dsp::Gain<float> weight;
    bool wasActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterpolatableConvolution)
};
