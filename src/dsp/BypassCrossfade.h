// A host's bypass switch that makes no click: the output glides between the processed signal and the input.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Crossfades between the processed block and the block's input over crossfadeSeconds. The input is delayed by
    the latency the processing has, so that both sides line up and a host compensating that latency hears the
    same timing bypassed or not. The processing itself keeps running while bypassed: switching back then finds
    its filters in step with the signal, with nothing to settle. */
class BypassCrossfade
{
public:
    static constexpr double crossfadeSeconds = 0.02;

    /** Sizes the delay for up to maxLatencySamples and blocks of up to spec.maximumBlockSize. */
    void prepare (const juce::dsp::ProcessSpec& spec, int maxLatencySamples);

    /** Forgets the input and jumps to enabled (processed) output. */
    void reset() noexcept;

    /** Remembers the block's input before it is processed in place; numSamples at most the prepared size. */
    void pushInput (const float* const* input, int numChannels, int numSamples) noexcept;

    /** Mixes the processed block with the input pushed for it, delayed by latencySamples, gliding towards the
        processed signal when enabled and towards the input when not. */
    void process (float* const* processed, int numChannels, int numSamples, bool enabled, int latencySamples) noexcept;

    /** Whether the output is the processed signal alone, with no glide under way. */
    bool isFullyEnabled() const noexcept { return enabledGain.getCurrentValue() == 1.0f && ! enabledGain.isSmoothing(); }

private:
    // Per channel, a ring of past input long enough for the largest latency plus a block.
    std::vector<std::vector<float>> inputHistory;
    int historyLength = 0;
    int writePosition = 0; // where the next pushed sample goes
    int pushedSamples = 0; // of the block pushed last
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> enabledGain { 1.0f };
};
