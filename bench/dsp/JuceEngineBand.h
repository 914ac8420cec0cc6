// The band as it was built on JUCE's convolution engine, kept to measure the band's own engine against.
#pragma once

#include "dsp/IRInterpProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

/** One juce::dsp::Convolution per keyed response (uniform partitions of the host's block, zero latency, responses
    resampled by JUCE), a ramped weight each, and the blend weights of the real band: each block asks a real
    IRInterpProcessor for its weight targets, so both blend exactly alike. */
class JuceEngineBand
{
public:
    struct Response { const char* data; int size; float gainDb; };

    explicit JuceEngineBand (const std::vector<Response>& responses);

    void prepare (double sampleRate, int blockSize, int numChannels);
    void setParamValue (float position);
    void process (juce::AudioBuffer<float>& buffer);

private:
    struct Entry
    {
        std::unique_ptr<juce::dsp::Convolution> convolution;
        juce::AudioBuffer<float> scratch;
        juce::dsp::Gain<float> weight;
        bool plainGain = false;
        bool wasActive = false;
    };

    IRInterpProcessor weights;
    std::vector<Entry> entries;
};
