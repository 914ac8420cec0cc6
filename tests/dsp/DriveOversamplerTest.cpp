// The drive's oversampling on its own: flat and delayed in the passband, and nothing folds back from above Nyquist.
#include "dsp/DriveOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    constexpr int blockSize = 256, blocks = 64;

    struct Run
    {
        std::vector<float> output;
        double rms (int from) const
        {
            double sum = 0.0;
            for (size_t i = (size_t) from; i < output.size(); ++i)
                sum += (double) output[i] * output[i];
            return std::sqrt (sum / (double) (output.size() - (size_t) from));
        }
    };

    // Host-rate input in, and a tone added at the high rate where a curve would have made it.
    Run run (const std::function<float (int)>& input, const std::function<float (int)>& highRateTone)
    {
        DriveOversampler oversampler;
        oversampler.prepare ({ 48000.0, (juce::uint32) blockSize, 1 });
        Run result;
        std::vector<float> block ((size_t) blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                block[(size_t) i] = input (b * blockSize + i);

            auto* high = oversampler.upsample (0, block.data(), blockSize);
            for (int i = 0; i < DriveOversampler::factor * blockSize; ++i)
                high[i] += highRateTone (DriveOversampler::factor * b * blockSize + i);
            oversampler.downsample (0, block.data(), blockSize);
            result.output.insert (result.output.end(), block.begin(), block.end());
        }

        return result;
    }
}

TEST (DriveOversamplerTest, PassbandIsFlatAndDelayedByTheLatencyLessTheAntiderivativesHalfSample)
{
    // Without the antiderivative stage in between, the delay is short of the latency by its half sample at the
    // high rate.
    constexpr double delay = DriveOversampler::latencySamples - 0.5 / DriveOversampler::factor;
    // The ripples of the four filters, the largest 1e-3 of the 60 dB filter, add up to at most 0.02 dB.
    constexpr double flatDb = 0.02;

    for (const auto fraction : { 0.005, 0.05, 0.2, 0.35, 0.4 })
    {
        const auto w = juce::MathConstants<double>::twoPi * fraction;
        const auto result = run ([w] (int n) { return (float) (0.5 * std::sin (w * n)); }, [] (int) { return 0.0f; });

        double worst = 0.0;
        for (size_t n = 1000; n < result.output.size(); ++n)
            worst = std::max (worst, std::abs (result.output[n] - 0.5 * std::sin (w * ((double) n - delay))));

        EXPECT_LT (worst, 0.5 * (std::pow (10.0, flatDb / 20.0) - 1.0)) << fraction << " of the rate";
    }
}

TEST (DriveOversamplerTest, WhatACurveMakesAboveNyquistDoesNotFoldBack)
{
    // The down filters' stopbands: what the first one down passes folds onto the last one's stopband, 70 dB
    // from the host's Nyquist frequency on; what only the first one down can stop, from 1.5 times the host's
    // rate, it stops by 60 dB. Each with 5 dB to spare for the design's approximations.
    const struct { double fraction, foldedBackDb; } cases[] {
        { 0.5, -65.0 }, { 0.52, -65.0 }, { 0.6, -65.0 }, { 0.9, -65.0 }, { 1.3, -65.0 }, { 1.5, -55.0 }, { 1.9, -55.0 },
    };

    for (const auto& c : cases)
    {
        const auto w = juce::MathConstants<double>::twoPi * c.fraction / DriveOversampler::factor;
        const auto result = run ([] (int) { return 0.0f; }, [w] (int n) { return (float) std::sin (w * n); });
        EXPECT_LT (20.0 * std::log10 (result.rms (1000) / std::sqrt (0.5)), c.foldedBackDb) << c.fraction << " of the rate";
    }
}
