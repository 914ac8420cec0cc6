// The impulse-response band: blend weights, ramps, engine resets, identity at the flat key, real-time safety.
#include "core/PluginProcessor.h"
#include "dsp/IRInterpProcessor.h"
#include "support/AllocationTracker.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;
    constexpr int rampSamples = 2205;
    const float highBandGain = juce::Decibels::decibelsToGain (14.0f); // 5.01187

    struct Response { const char* data; int size; };

    const Response lowResponses[] {
        { BinaryData::lowband_ir_00_wav, BinaryData::lowband_ir_00_wavSize }, { BinaryData::lowband_ir_01_wav, BinaryData::lowband_ir_01_wavSize },
        { BinaryData::lowband_ir_02_wav, BinaryData::lowband_ir_02_wavSize }, { BinaryData::lowband_ir_03_wav, BinaryData::lowband_ir_03_wavSize },
        { BinaryData::lowband_ir_04_wav, BinaryData::lowband_ir_04_wavSize }, { BinaryData::unit_impulse_wav, BinaryData::unit_impulse_wavSize },
        { BinaryData::lowband_ir_06_wav, BinaryData::lowband_ir_06_wavSize }, { BinaryData::lowband_ir_07_wav, BinaryData::lowband_ir_07_wavSize },
        { BinaryData::lowband_ir_08_wav, BinaryData::lowband_ir_08_wavSize }, { BinaryData::lowband_ir_09_wav, BinaryData::lowband_ir_09_wavSize },
        { BinaryData::lowband_ir_10_wav, BinaryData::lowband_ir_10_wavSize },
    };

    void registerLowBand (IRInterpProcessor& band, float gainDb = 0.0f)
    {
        for (int k = 0; k < 11; ++k)
            band.setIRForValue (lowResponses[k].data, lowResponses[k].size, (float) k / 10.0f, k == 5 ? 0.0f : gainDb);
    }

    std::vector<float> weightTargets (const IRInterpProcessor& band)
    {
        std::vector<float> targets;
        for (std::size_t i = 0; i < band.getNumEntries(); ++i)
            targets.push_back (band.getEntry (i).getWeightTarget());
        return targets;
    }

    juce::AudioBuffer<float> noise (int channels, int length, int seed = 1)
    {
        juce::AudioBuffer<float> b (channels, length);
        juce::Random random (seed);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, random.nextFloat() - 0.5f);
        return b;
    }

    void processInBlocks (IRInterpProcessor& band, juce::AudioBuffer<float>& audio, float position, int size = blockSize)
    {
        for (int start = 0; start < audio.getNumSamples(); start += size)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                           juce::jmin (size, audio.getNumSamples() - start));
            band.setParamValue (position);
            band.process (view);
        }
    }

    // Direct convolution of x with the first channel of a WAV resource, for comparison with the engine.
    std::vector<double> convolveWithResource (const Response& response, const float* x, int n)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (response.data, (size_t) response.size, false), true));
        juce::AudioBuffer<float> h (1, (int) reader->lengthInSamples);
        reader->read (&h, 0, h.getNumSamples(), 0, true, false);

        std::vector<double> y ((size_t) n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k <= i && k < h.getNumSamples(); ++k)
                y[(size_t) i] += (double) h.getSample (0, k) * x[i - k];
        return y;
    }
}

TEST (IRInterpProcessorTest, PositionsSetTheDocumentedBlendWeights)
{
    IRInterpProcessor low, high;
    registerLowBand (low);
    registerLowBand (high, 14.0f); // the high band's gains: +14 dB everywhere but the unit impulse

    struct Case { IRInterpProcessor* band; float position; std::vector<std::pair<int, float>> weights; };
    const Case cases[] {
        { &low, 0.25f, { { 2, 0.5f }, { 3, 0.5f } } },
        { &high, 0.45f, { { 4, 0.5f * highBandGain }, { 5, 0.5f } } },
        { &low, 0.5f, { { 5, 1.0f } } },
        { &low, -0.3f, { { 0, 1.0f } } },   // clamped to the lowest key
        { &low, 1.7f, { { 10, 1.0f } } },   // clamped to the highest key
        { &low, 0.93f, { { 9, 0.7f }, { 10, 0.3f } } },
    };

    for (const auto& c : cases)
    {
        c.band->setParamValue (c.position); // before prepare the weights jump to their targets
        auto expected = std::vector<float> (11, 0.0f);
        for (const auto& [index, weight] : c.weights)
            expected[(size_t) index] = weight;

        const auto actual = weightTargets (*c.band);
        for (size_t i = 0; i < 11; ++i)
            EXPECT_NEAR (actual[i], expected[i], 1e-5f) << "position " << c.position << " entry " << i;
    }
}

TEST (IRInterpProcessorTest, SettledAtTheFlatKeyTheBlockPassesUnchanged)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        IRInterpProcessor band;
        registerLowBand (band);
        band.prepare (sampleRate, blockSize, 2);

        auto audio = noise (2, (int) sampleRate / 2);
        const auto input = audio;
        processInBlocks (band, audio, 0.5f);

        // The unit impulse is 8388607 / 8388608 in 24 bits: one part in 8 million.
        const auto settled = (int) (sampleRate * 0.05) + 8000;
        for (int c = 0; c < 2; ++c)
            for (int i = settled; i < audio.getNumSamples(); ++i)
                ASSERT_NEAR (audio.getSample (c, i), input.getSample (c, i), 1e-6f) << sampleRate << " Hz, sample " << i;
    }
}

TEST (IRInterpProcessorTest, AfterPrepareTheLowestKeyHoldsFullWeightUntilTheFirstBlockRampsAway)
{
    IRInterpProcessor band;
    registerLowBand (band);
    band.setParamValue (0.5f);
    band.prepare (rate, blockSize, 2);

    const auto targets = weightTargets (band);
    EXPECT_EQ (targets[0], 1.0f);
    for (size_t i = 1; i < targets.size(); ++i)
        EXPECT_EQ (targets[i], 0.0f);

    // An impulse at the start of the first block, positioned at the flat key: what comes out is the key-0
    // response fading out plus the unit impulse fading in, both over 2205 samples.
    juce::AudioBuffer<float> audio (1, 4096);
    audio.clear();
    audio.setSample (0, 0, 1.0f);

    band.prepare (rate, blockSize, 1);
    processInBlocks (band, audio, 0.5f);

    const auto lowest = convolveWithResource (lowResponses[0], std::vector<float> { 1.0f }.data(), 1);
    EXPECT_NEAR (audio.getSample (0, 0), lowest[0] * 1.0 + 0.0, 1e-4); // first sample: weight 1 on key 0, ~0 on 0.5
    EXPECT_TRUE (band.getEntry (0).isActive() == false);
    EXPECT_FALSE (band.getEntry (0).wasRendering()); // fell silent after its ramp and was reset
    EXPECT_TRUE (band.getEntry (5).isActive());
}

TEST (IRInterpProcessorTest, JumpFromLowestToHighestKeyRampsBothAndThenResetsTheSilentEngine)
{
    IRInterpProcessor band;
    registerLowBand (band);
    band.prepare (rate, 105, 2); // 2205 = 21 blocks of 105

    juce::AudioBuffer<float> audio = noise (2, 105);
    band.setParamValue (0.0f);
    band.process (audio);

    band.setParamValue (1.0f);
    for (int b = 0; b < 21; ++b)
    {
        EXPECT_TRUE (band.getEntry (0).isActive()) << "block " << b;
        EXPECT_TRUE (band.getEntry (10).isActive()) << "block " << b;
        audio = noise (2, 105, b + 2);
        band.setParamValue (1.0f);
        band.process (audio);
    }

    // 21 x 105 = 2205 samples: both ramps are complete; entry 0 is at zero and stops rendering next block.
    EXPECT_FALSE (band.getEntry (0).isActive());
    EXPECT_TRUE (band.getEntry (0).wasRendering());
    audio = noise (2, 105, 99);
    band.setParamValue (1.0f);
    band.process (audio);
    EXPECT_FALSE (band.getEntry (0).wasRendering());
    EXPECT_TRUE (band.getEntry (10).isActive());
}

TEST (IRInterpProcessorTest, BlendedOutputIsTheWeightedSumOfBothConvolutions)
{
    IRInterpProcessor band;
    registerLowBand (band);
    band.prepare (rate, blockSize, 1);

    // Settle at 0.25 on silence, then a short noise burst: the output is 0.5 h2 * x + 0.5 h3 * x.
    juce::AudioBuffer<float> settle (1, rampSamples + blockSize);
    settle.clear();
    processInBlocks (band, settle, 0.25f);

    auto audio = noise (1, 2048, 5);
    const auto input = audio;
    processInBlocks (band, audio, 0.25f);

    const auto y2 = convolveWithResource (lowResponses[2], input.getReadPointer (0), 2048);
    const auto y3 = convolveWithResource (lowResponses[3], input.getReadPointer (0), 2048);
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (audio.getSample (0, i), 0.5 * y2[(size_t) i] + 0.5 * y3[(size_t) i], 2e-4) << i;
}

TEST (IRInterpProcessorTest, SilentInputStillRendersTheTailThenSilence)
{
    IRInterpProcessor band;
    registerLowBand (band);
    band.prepare (rate, blockSize, 1);

    juce::AudioBuffer<float> audio (1, rampSamples + blockSize);
    audio.clear();
    processInBlocks (band, audio, 0.0f);

    audio = noise (1, blockSize);
    processInBlocks (band, audio, 0.0f);

    // A block flagged silent: the tail of the burst continues, then dies within the response's length.
    juce::AudioBuffer<float> tail (1, blockSize);
    float tailEnergy = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        tail.clear();
        band.setParamValue (0.0f);
        band.process (tail);
        if (b == 0)
            tailEnergy = tail.getRMSLevel (0, 0, blockSize);
        if (b >= 30) // 30 x 256 > 4768 + 256
            EXPECT_LT (tail.getMagnitude (0, 0, blockSize), 1e-6f) << "block " << b;
    }
    EXPECT_GT (tailEnergy, 1e-4f);
    EXPECT_TRUE (band.getEntry (0).isActive());
}

TEST (IRInterpProcessorTest, BlocksUpToThePreparedSizeDoNotTouchTheHeap)
{
    IRInterpProcessor band;
    registerLowBand (band);
    band.prepare (rate, 512, 2);

    juce::AudioBuffer<float> storage = noise (2, 512);
    const int lengths[] { 512, 64, 1, 0, 300, 512, 17 };
    const float positions[] { 0.0f, 0.37f, 0.37f, 1.0f, 0.5f, 0.5f, 0.81f };

    for (int round = 0; round < 20; ++round)
        for (size_t k = 0; k < std::size (lengths); ++k)
        {
            juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), 2, 0, lengths[k]);
            AllocationTracker tracker;
            band.setParamValue (positions[k]);
            band.process (view);
            ASSERT_EQ (tracker.getHeapCalls(), 0) << "round " << round << ", block of " << lengths[k];
        }
}

TEST (IRInterpProcessorTest, PreparingAtAnotherRateAndBackGivesTheFirstRatesResponseWithoutRebuildingTwice)
{
    IRInterpProcessor band;
    registerLowBand (band);

    const auto impulseResponseAt = [&band] (double sampleRate)
    {
        band.prepare (sampleRate, blockSize, 1);
        juce::AudioBuffer<float> audio (1, (int) (sampleRate * 0.05) + blockSize + 8192);
        audio.clear();
        audio.setSample (0, audio.getNumSamples() - 8192, 1.0f);
        processInBlocks (band, audio, 0.83f);
        return std::vector<float> (audio.getReadPointer (0, audio.getNumSamples() - 8192), audio.getReadPointer (0) + audio.getNumSamples());
    };

    const auto first = impulseResponseAt (rate);
    const auto rebuildsAfterFirst = band.getEntry (8).getResponseRebuilds();
    EXPECT_EQ (impulseResponseAt (rate), first);
    EXPECT_EQ (band.getEntry (8).getResponseRebuilds(), rebuildsAfterFirst) << "prepared again at the same rate";

    const auto other = impulseResponseAt (96000.0);
    EXPECT_NE (other, first);
    EXPECT_EQ (impulseResponseAt (rate), first);
}

TEST (IRInterpProcessorTest, MovingAndSteadyPositionsRenderTheWeightedConvolutionsOfEveryEntry)
{
    // At 48 kHz, so that the responses are the ones rebuilt for the rate; stereo, with a block length that changes
    // every block; positions that hold still, ramp, jump to the flat key and back, and move every block.
    constexpr double sampleRate = 48000.0;
    constexpr int maxBlock = 512;
    IRInterpProcessor band;
    registerLowBand (band, 14.0f);
    band.prepare (sampleRate, maxBlock, 2);

    const auto length = (int) (0.8 * sampleRate);
    auto audio = noise (2, length, 11);
    const auto input = audio;

    // The weights the band applies, sample by sample: each entry's ramp run on a block of ones.
    std::vector<std::vector<float>> weights (band.getNumEntries(), std::vector<float> ((size_t) length));
    std::vector<juce::dsp::Gain<float>> ramps (band.getNumEntries());
    for (auto& ramp : ramps)
    {
        ramp.prepare ({ sampleRate, (juce::uint32) maxBlock, 1 });
        ramp.setRampDurationSeconds (InterpolatableConvolution::weightRampSeconds);
    }
    for (size_t e = 0; e < band.getNumEntries(); ++e)
        ramps[e].setGainLinear (band.getEntry (e).getWeightTarget());
    for (auto& ramp : ramps)
        ramp.reset();

    const int lengths[] { 512, 1, 333, 64, 7, 512, 200 };
    int blockIndex = 0;
    for (int start = 0; start < length; ++blockIndex)
    {
        const auto size = juce::jmin (lengths[blockIndex % 7], length - start);
        const auto seconds = start / sampleRate;
        const auto position = seconds < 0.15 ? 0.25f : seconds < 0.3 ? 0.83f : seconds < 0.4 ? 0.5f
                            : seconds < 0.55 ? 0.1f + 0.002f * (float) blockIndex : 0.47f;

        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, size);
        band.setParamValue (position);
        band.process (view);

        for (size_t e = 0; e < band.getNumEntries(); ++e)
        {
            ramps[e].setGainLinear (band.getEntry (e).getWeightTarget());
            juce::AudioBuffer<float> ones (1, size);
            std::fill_n (ones.getWritePointer (0), size, 1.0f);
            juce::dsp::AudioBlock<float> block (ones);
            ramps[e].process (juce::dsp::ProcessContextReplacing<float> (block));
            std::copy_n (ones.getReadPointer (0), size, weights[e].begin() + start);
        }
        start += size;
    }

    // Direct convolution of each entry's response with the whole input, wherever its weight is not zero.
    double error = 0.0, signal = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        const auto* x = input.getReadPointer (c);
        for (int t = 0; t < length; ++t)
        {
            double expected = 0.0;
            for (size_t e = 0; e < band.getNumEntries(); ++e)
            {
                const auto w = weights[e][(size_t) t];
                if (w == 0.0f)
                    continue;

                const auto& entry = band.getEntry (e);
                double y = 0.0;
                if (entry.isPlainGain())
                    y = x[t];
                else
                {
                    const auto& h = entry.getPreparedResponse();
                    for (int k = 0; k <= t && k < (int) h.size(); ++k)
                        y += (double) h[(size_t) k] * x[t - k];
                }
                expected += w * y;
            }

            const auto difference = audio.getSample (c, t) - expected;
            error += difference * difference;
            signal += expected * expected;
        }
    }

    // Float rounding of the transforms and products, far below anything audible.
    EXPECT_LT (10.0 * std::log10 (error / signal), -120.0);
}
