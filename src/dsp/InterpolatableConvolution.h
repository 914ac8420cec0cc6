// One keyed impulse response of a band: its convolution engine, its gain and its ramped blend weight.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <optional>

class InterpolatableConvolution
{
public:
    static constexpr double weightRampSeconds = 0.05;

    /** data points to a whole WAV file in memory; its first channel is the response, used at full length. */
    InterpolatableConvolution (const void* data, int size, float key, float gainDb);

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Retargets the blend weight; before the first prepare the weight jumps there. */
    void setWeightTarget (float target) { weight.setGainLinear (target); }
    float getWeightTarget() const noexcept { return weight.getGainLinear(); }

    /** An entry renders while its weight ramps or its target is not 0. */
    bool isActive() const noexcept { return weight.isSmoothing() || weight.getGainLinear() != 0.0f; }

    /** Renders this entry's weighted contribution to the block into scratch. */
    void render (const juce::AudioBuffer<float>& input);

    const juce::AudioBuffer<float>& getScratch() const noexcept { return scratch; }
    bool wasRendering() const noexcept { return wasActive; }

    const float value;
    const float gain;

    /** A response that is one sample at frame 0 is a plain gain; it is applied directly, exactly at any rate. */
    bool isPlainGain() const noexcept { return plainGain.has_value(); }

private:
    void waitForResponse (const juce::dsp::ProcessSpec& spec);

    std::optional<float> plainGain;
    int responseLength = 0;
    double responseSampleRate = 0.0;

    juce::SharedResourcePointer<juce::dsp::ConvolutionMessageQueue> loader;
    juce::dsp::Convolution convolution;
    juce::AudioBuffer<float> scratch;
    juce::dsp::Gain<float> weight;
    bool wasActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterpolatableConvolution)
};
