// A host's bypass switch that makes no click: the output glides between the processed signal and the input.
#include "BypassCrossfade.h"

void BypassCrossfade::prepare (const juce::dsp::ProcessSpec& spec, int maxLatencySamples)
{
    historyLength = juce::jmax (0, maxLatencySamples) + (int) spec.maximumBlockSize + 1;
    inputHistory.assign (spec.numChannels, std::vector<float> ((size_t) historyLength, 0.0f));
    enabledGain.reset (spec.sampleRate, crossfadeSeconds);
    reset();
}

void BypassCrossfade::reset() noexcept
{
    for (auto& channel : inputHistory)
        std::fill (channel.begin(), channel.end(), 0.0f);

    writePosition = 0;
    pushedSamples = 0;
    enabledGain.setCurrentAndTargetValue (1.0f);
}

void BypassCrossfade::pushInput (const float* const* input, int numChannels, int numSamples) noexcept
{
    jassert (numSamples < historyLength);
    const auto channels = juce::jmin (numChannels, (int) inputHistory.size());

    for (int c = 0; c < channels; ++c)
    {
        auto* history = inputHistory[(size_t) c].data();
        auto position = writePosition;
        for (int i = 0; i < numSamples; ++i)
        {
            history[position] = input[c][i];
            position = position + 1 == historyLength ? 0 : position + 1;
        }
    }

    writePosition = (writePosition + numSamples) % juce::jmax (1, historyLength);
    pushedSamples = numSamples;
}

void BypassCrossfade::process (float* const* processed, int numChannels, int numSamples, bool enabled,
                               int latencySamples) noexcept
{
    enabledGain.setTargetValue (enabled ? 1.0f : 0.0f);

    if (isFullyEnabled() || numSamples <= 0)
        return;

    jassert (numSamples <= pushedSamples);
    const auto channels = juce::jmin (numChannels, (int) inputHistory.size());
    const auto delay = juce::jlimit (0, historyLength - numSamples - 1, latencySamples);
    // The block's first input sample was written numSamples before the write position; delayed, it is further back.
    const auto start = ((writePosition - numSamples - delay) % historyLength + historyLength) % historyLength;
    const auto gainAtStart = enabledGain;

    for (int c = 0; c < channels; ++c)
    {
        auto gain = gainAtStart;
        const auto* history = inputHistory[(size_t) c].data();
        auto position = start;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto wet = gain.getNextValue();
            processed[c][i] = wet * processed[c][i] + (1.0f - wet) * history[position];
            position = position + 1 == historyLength ? 0 : position + 1;
        }
    }

    // Each channel glided on a copy; the glide itself moves on once per block.
    enabledGain.skip (numSamples);
}
