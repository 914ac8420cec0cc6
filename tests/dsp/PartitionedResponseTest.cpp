// The zero-latency partitioned convolution against direct convolution, for any response length and block pattern.
#include "dsp/ConvolutionInput.h"
#include "dsp/PartitionedResponse.h"
#include "support/AllocationTracker.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    std::vector<float> randomSignal (int length, unsigned seed, double decay = 0.0)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        std::vector<float> x ((size_t) length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = value (random) * (float) std::exp (-decay * i);
        return x;
    }

    std::vector<double> directConvolution (const std::vector<float>& h, const std::vector<float>& x)
    {
        std::vector<double> y (x.size(), 0.0);
        for (size_t i = 0; i < x.size(); ++i)
            for (size_t k = 0; k < h.size() && k <= i; ++k)
                y[i] += (double) h[k] * (double) x[i - k];
        return y;
    }

    // Runs the engine over x (the same signal in both channels) in blocks whose lengths cycle through pattern.
    std::vector<float> convolveInBlocks (const std::vector<float>& h, const std::vector<float>& x, const std::vector<int>& pattern,
                                         const ConvolutionLayout& layout)
    {
        ConvolutionInput input;
        input.prepare (layout, 2);
        PartitionedResponse engine;
        engine.prepare (h, input);

        std::vector<float> left (x.size()), right (x.size());
        float* outputs[] { left.data(), right.data() };

        size_t block = 0;
        for (int start = 0; start < (int) x.size(); ++block)
        {
            const auto length = std::min (pattern[block % pattern.size()], (int) x.size() - start);
            for (int done = 0; done < length;)
            {
                const auto count = std::min (length - done, input.samplesToNextBoundary());
                const float* chunk[] { x.data() + start + done, x.data() + start + done };
                input.push (chunk, count);
                const auto due = input.transformDueLevels();
                input.prepareHead (count);
                engine.render (input, outputs, 2, start + done, count);
                engine.accumulate (input, due);
                done += count;
            }
            start += length;
        }

        EXPECT_EQ (left, right);
        return left;
    }

    // The error relative to the signal, in dB: float rounding of the products and transforms lies far below -120.
    double relativeErrorDb (const std::vector<float>& actual, const std::vector<double>& expected)
    {
        double error = 0.0, signal = 0.0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            error += (actual[i] - expected[i]) * (actual[i] - expected[i]);
            signal += expected[i] * expected[i];
        }
        return 10.0 * std::log10 (error / signal);
    }
}

TEST (PartitionedResponseTest, EqualsDirectConvolutionForEveryLengthAndBlockPattern)
{
    const std::vector<std::vector<int>> patterns {
        { 1 }, { 7 }, { 64 }, { 333 }, { 512 }, { 4096 },
        { 5, 512, 1, 64, 333, 0, 4096, 31, 32, 33, 100 }, // a different length every block, 0 included
    };

    for (const auto length : { 1, 2, 31, 32, 33, 100, 1000, 4613, 7427, 20000 })
    {
        const auto h = randomSignal (length, (unsigned) length, 3.0 / length);
        const auto x = randomSignal (length + 9000, 7);
        const auto expected = directConvolution (h, x);

        // The shortest and the longest head: short chunks then meet the head directly, long ones through its transform.
        for (const auto head : { ConvolutionLayout::shortestHead, ConvolutionLayout::longestHead })
            for (const auto& pattern : patterns)
            {
                const auto actual = convolveInBlocks (h, x, pattern, ConvolutionLayout::forLength (length, head));
                EXPECT_LT (relativeErrorDb (actual, expected), -120.0)
                    << "response of " << length << ", head of " << head << ", blocks of " << pattern.front();
            }
    }
}

TEST (PartitionedResponseTest, TheLayoutChosenForEachBlockSizeEqualsDirectConvolutionInBlocksOfAnyLength)
{
    // The band responses' lengths at 22.05, 48 and 192 kHz; the blocks a host prepares for, then sends in full, and
    // in lengths that change every block up to the prepared size.
    for (const auto length : { 3714, 8084, 32335 })
    {
        const auto h = randomSignal (length, (unsigned) length + 1, 3.0 / length);
        const auto x = randomSignal (length + 5000, 8);
        const auto expected = directConvolution (h, x);

        for (const auto prepared : { 64, 128, 256, 512, 1024 })
        {
            const auto layout = ConvolutionLayout::forBlocks (length, prepared);
            EXPECT_EQ (layout.headLength, ConvolutionLayout::headLengthFor (prepared));
            for (const auto& pattern : std::vector<std::vector<int>> { { prepared }, { prepared, 1, prepared / 2 + 3, 17, 0 } })
            {
                const auto actual = convolveInBlocks (h, x, pattern, layout);
                EXPECT_LT (relativeErrorDb (actual, expected), -120.0)
                    << "response of " << length << ", prepared for " << prepared << ", blocks of " << pattern.back();
            }
        }
    }
}

TEST (PartitionedResponseTest, ANonFiniteInputSampleLeavesNoTraceBeyondTheResponse)
{
    const auto h = randomSignal (7427, 3, 0.0005);
    const auto badAt = 12345;

    for (const auto head : { ConvolutionLayout::shortestHead, ConvolutionLayout::longestHead })
    {
        auto x = randomSignal (40000, 4);
        const auto clean = convolveInBlocks (h, x, { 64, 333 }, ConvolutionLayout::forLength ((int) h.size(), head));

        // Outside the response's reach the bad sample contributes nothing, but the transforms it passed through
        // round a little differently: the earlier samples of its head period (transformed with it in one window)
        // and those after the response, by float rounding of the largest output. Earlier periods never see it.
        const auto rounding = 1e-6f * *std::max_element (clean.begin(), clean.end());
        const auto periodOfBad = badAt / head * head;

        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            x[badAt] = bad;
            const auto actual = convolveInBlocks (h, x, { 64, 333 }, ConvolutionLayout::forLength ((int) h.size(), head));

            for (size_t i = 0; i < actual.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (actual[i])) << "sample " << i << ", head of " << head;
                if ((int) i < periodOfBad)
                    ASSERT_EQ (actual[i], clean[i]) << "sample " << i << ", head of " << head;
                else if ((int) i < badAt || (int) i >= badAt + (int) h.size())
                    ASSERT_NEAR (actual[i], clean[i], rounding) << "sample " << i << ", head of " << head;
            }
        }
    }
}

TEST (PartitionedResponseTest, RunsWithoutTouchingTheHeap)
{
    const auto h = randomSignal (20000, 5, 0.0002);
    const auto x = randomSignal (8192, 6);

    ConvolutionInput input;
    input.prepare (ConvolutionLayout::forLength ((int) h.size()), 2);
    PartitionedResponse engine;
    engine.prepare (h, input);
    std::vector<float> out (x.size());
    float* outputs[] { out.data(), out.data() };

    AllocationTracker tracker;
    for (int start = 0; start + 32 <= (int) x.size(); start += 32)
    {
        const float* chunk[] { x.data() + start, x.data() + start };
        input.push (chunk, 32);
        const auto due = input.transformDueLevels();
        input.prepareHead (32);
        engine.render (input, outputs, 1, start, 32);
        engine.accumulate (input, due);
    }
    input.leaveSpectraBehind();
    input.keepSpectraCurrent();
    engine.catchUp (input);
    EXPECT_EQ (tracker.getHeapCalls(), 0);
}
