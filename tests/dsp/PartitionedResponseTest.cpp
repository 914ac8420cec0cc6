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

    // Two channels of different signals: the engine transforms them as a pair, and each must come out as its own.
    struct Stereo
    {
        std::vector<float> left, right;
    };

    Stereo randomStereo (int length, unsigned seed) { return { randomSignal (length, seed), randomSignal (length, seed + 1000) }; }

    // Runs the engine over x in blocks whose lengths cycle through pattern.
    Stereo convolveInBlocks (const std::vector<float>& h, const Stereo& x, const std::vector<int>& pattern,
                             const ConvolutionLayout& layout)
    {
        ConvolutionInput input;
        input.prepare (layout, 2);
        PartitionedResponse engine;
        engine.prepare (h, input);

        const auto total = (int) x.left.size();
        Stereo y { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };
        float* outputs[] { y.left.data(), y.right.data() };

        size_t block = 0;
        for (int start = 0; start < total; ++block)
        {
            const auto length = std::min (pattern[block % pattern.size()], total - start);
            for (int done = 0; done < length;)
            {
                const auto count = std::min (length - done, input.samplesToNextBoundary());
                const float* chunk[] { x.left.data() + start + done, x.right.data() + start + done };
                input.push (chunk, count);
                const auto due = input.transformDueLevels();
                input.prepareHead (count);
                engine.render (input, outputs, 2, start + done, count);
                engine.accumulate (input, due);
                done += count;
            }
            start += length;
        }

        return y;
    }

    // The error relative to the signal, in dB, of the worse channel: float rounding of the products and transforms
    // lies far below -120.
    double relativeErrorDb (const Stereo& actual, const std::vector<float>& h, const Stereo& x)
    {
        auto worst = -1000.0;
        for (const auto channel : { &Stereo::left, &Stereo::right })
        {
            const auto expected = directConvolution (h, x.*channel);
            const auto& got = actual.*channel;
            double error = 0.0, signal = 0.0;
            for (size_t i = 0; i < expected.size(); ++i)
            {
                error += (got[i] - expected[i]) * (got[i] - expected[i]);
                signal += expected[i] * expected[i];
            }
            worst = std::max (worst, 10.0 * std::log10 (error / signal));
        }
        return worst;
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
        const auto x = randomStereo (length + 9000, 7);

        // The shortest and the longest head: short chunks then meet the head directly, long ones through its transform.
        for (const auto head : { ConvolutionLayout::shortestHead, ConvolutionLayout::longestHead })
            for (const auto& pattern : patterns)
            {
                const auto actual = convolveInBlocks (h, x, pattern, ConvolutionLayout::forLength (length, head));
                EXPECT_LT (relativeErrorDb (actual, h, x), -120.0)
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
        const auto x = randomStereo (length + 5000, 8);

        for (const auto prepared : { 64, 128, 256, 512, 1024 })
        {
            const auto layout = ConvolutionLayout::forBlocks (length, prepared);
            EXPECT_EQ (layout.headLength, ConvolutionLayout::headLengthFor (prepared));
            for (const auto& pattern : std::vector<std::vector<int>> { { prepared }, { prepared, 1, prepared / 2 + 3, 17, 0 } })
            {
                const auto actual = convolveInBlocks (h, x, pattern, layout);
                EXPECT_LT (relativeErrorDb (actual, h, x), -120.0)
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
        auto x = randomStereo (40000, 4);
        const auto clean = convolveInBlocks (h, x, { 64, 333 }, ConvolutionLayout::forLength ((int) h.size(), head));

        // Outside the response's reach the bad sample contributes nothing, but the transforms it passed through
        // round a little differently: the earlier samples of its head period (transformed with it in one window)
        // and those after the response, by float rounding of the largest output. Earlier periods never see it. The
        // other channel, transformed with it as a pair, rounds alike and must stay as clean.
        const auto rounding = 1e-6f * *std::max_element (clean.left.begin(), clean.left.end());
        const auto periodOfBad = badAt / head * head;

        for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            x.left[badAt] = bad;
            const auto actual = convolveInBlocks (h, x, { 64, 333 }, ConvolutionLayout::forLength ((int) h.size(), head));

            for (const auto channel : { &Stereo::left, &Stereo::right })
                for (size_t i = 0; i < x.left.size(); ++i)
                {
                    const auto value = (actual.*channel)[i], cleanValue = (clean.*channel)[i];
                    ASSERT_TRUE (std::isfinite (value)) << "sample " << i << ", head of " << head;
                    if ((int) i < periodOfBad)
                        ASSERT_EQ (value, cleanValue) << "sample " << i << ", head of " << head;
                    else if ((int) i < badAt || (int) i >= badAt + (int) h.size() || channel == &Stereo::right)
                        ASSERT_NEAR (value, cleanValue, rounding) << "sample " << i << ", head of " << head;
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
