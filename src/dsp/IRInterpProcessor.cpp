// Registration, blend weights by distance to the position, preparation and the summed rendering of a band.
#include "IRInterpProcessor.h"

#include <algorithm>
#include <cmath>

void IRInterpProcessor::setIRForValue (const void* data, int size, float key, float gainDb)
{
    if (convolutions.empty())
    {
        minValue = key;
        maxValue = key;
    }
    else
    {
        minValue = std::min (minValue, key);
        maxValue = std::max (maxValue, key);
    }

    order.push_back ((std::uint64_t) convolutions.size());
    convolutions.emplace_back (data, size, key, gainDb);
}

void IRInterpProcessor::setParamValue (float position)
{
    if (convolutions.size() == 1)
    {
        auto& only = convolutions.front();
        only.setWeightTarget (only.gain);
        return;
    }

    if (convolutions.empty())
        return;

    const auto v = juce::jlimit (minValue, maxValue, position);

    std::sort (order.begin(), order.end(), [this, v] (std::uint64_t a, std::uint64_t b)
    {
        return std::abs (convolutions[a].value - v) < std::abs (convolutions[b].value - v);
    });

    auto& nearest = convolutions[order[0]];

    if (nearest.value == v)
    {
        nearest.setWeightTarget (nearest.gain);

        for (std::size_t i = 1; i < order.size(); ++i)
            convolutions[order[i]].setWeightTarget (0.0f);

        return;
    }

    auto& second = convolutions[order[1]];
    const auto c = 1.0f - std::abs ((nearest.value - v) / (nearest.value - second.value));

    nearest.setWeightTarget (nearest.gain * c);
    second.setWeightTarget (second.gain * (1.0f - c));

    for (std::size_t i = 2; i < order.size(); ++i)
        convolutions[order[i]].setWeightTarget (0.0f);
}

void IRInterpProcessor::prepare (double sampleRate, int blockSize, int numChannels, float)
{
    setParamValue (0.0f);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };

    for (auto& entry : convolutions)
        entry.prepare (spec);
}

void IRInterpProcessor::process (juce::AudioBuffer<float>& buffer)
{
    for (auto& entry : convolutions)
        entry.render (buffer);

    buffer.clear();

    const auto numSamples = buffer.getNumSamples();

    for (const auto& entry : convolutions)
    {
        const auto& scratch = entry.getScratch();

        if (scratch.hasBeenCleared())
            continue;

        for (int c = 0; c < juce::jmin (scratch.getNumChannels(), buffer.getNumChannels()); ++c)
            buffer.addFrom (c, 0, scratch, c, 0, numSamples);
    }
}
