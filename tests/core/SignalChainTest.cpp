// The whole chain with the real embedded networks and responses: drive levels and band shelves as users hear them.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "dsp/ConvolutionLayout.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
    constexpr double rate = 44100.0;

    void set (RavazazidAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::AudioBuffer<float> sine (double frequency, float amplitude, int length, double sampleRate = rate)
    {
        juce::AudioBuffer<float> b (2, length);
        for (int i = 0; i < length; ++i)
        {
            const auto s = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
            b.setSample (0, i, s);
            b.setSample (1, i, s);
        }
        return b;
    }

    juce::AudioBuffer<float> render (RavazazidAudioProcessor& p, juce::AudioBuffer<float> audio, int blockSize = 512,
                                     double sampleRate = rate)
    {
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, audio.getNumSamples() - start));
            p.processBlock (view, midi);
        }
        return audio;
    }

    // The bands' design: audio-EQ-cookbook shelves with slope 1, the low one at 120 Hz and the high one at 6 kHz,
    // as drawn at the responses' own 44.1 kHz; the gain of the shelf at a frequency, in dB.
    double designedShelfDb (bool lowShelf, double settingDb, double frequency)
    {
        const auto amplitude = std::pow (10.0, settingDb / 40.0);
        const auto w0 = juce::MathConstants<double>::twoPi * (lowShelf ? 120.0 : 6000.0) / rate;
        const auto cosW0 = std::cos (w0), alpha = std::sin (w0) / 2.0 * std::sqrt (2.0);
        const auto root = 2.0 * std::sqrt (amplitude) * alpha;
        const auto plus = amplitude + 1.0, minus = amplitude - 1.0;
        const auto sign = lowShelf ? -1.0 : 1.0; // the high shelf is the low one mirrored in frequency
        const double b[] { amplitude * (plus + sign * minus * cosW0 + root), -2.0 * sign * amplitude * (minus + sign * plus * cosW0),
                           amplitude * (plus + sign * minus * cosW0 - root) };
        const double a[] { plus - sign * minus * cosW0 + root, 2.0 * sign * (minus - sign * plus * cosW0),
                           plus - sign * minus * cosW0 - root };
        const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
        const auto response = (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z);
        return 20.0 * std::log10 (std::abs (response));
    }

    // RMS about the mean: the 20 Hz high-pass removes whatever offset an asymmetric curve adds.
    double acLevel (const float* x, int n)
    {
        double mean = 0.0, sum = 0.0;
        for (int i = 0; i < n; ++i) mean += x[i];
        mean /= n;
        for (int i = 0; i < n; ++i) sum += (x[i] - mean) * (x[i] - mean);
        return std::sqrt (sum / n);
    }
}

TEST (SignalChainTest, DrivePathLevelIsWhatTheGainStagingAndTheNetworkPredict)
{
    struct Case { int driveType; const char* document; float preDrive, postGain; };
    const Case cases[] {
        { 4, BinaryData::test1_json, -12.0f, 0.0f },
        { 5, BinaryData::test2_json, -6.0f, -3.0f },
        { 6, BinaryData::test3_json, 0.0f, -12.0f },
    };

    for (const auto& c : cases)
    {
        RavazazidAudioProcessor p;
        set (p, ParameterIds::power, 0.0f);
        set (p, ParameterIds::driveType, (float) c.driveType);
        set (p, ParameterIds::preDrive, c.preDrive);
        set (p, ParameterIds::postGain, c.postGain);

        const auto input = sine (1000.0, 0.5f, (int) rate * 2);
        const auto out = render (p, input);

        // Prediction: the input level, the network's curve, the output level; bands flat, high-pass negligible.
        auto model = RTNeural::json_parser::parseJson<float> (nlohmann::json::parse (c.document), false);
        const auto preGain = juce::Decibels::decibelsToGain (c.preDrive);
        const auto outDb = c.postGain - c.preDrive / 1.2 + RavazazidAudioProcessor::driveTrimDb (c.driveType) + 5.0;
        const auto outGain = juce::Decibels::decibelsToGain ((float) outDb);

        const int start = (int) rate, n = (int) rate;
        std::vector<float> predicted ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const auto x = input.getSample (0, start + i) * preGain;
            predicted[(size_t) i] = outGain * model->forward (&x);
        }

        const auto expectedDb = juce::Decibels::gainToDecibels (acLevel (predicted.data(), n));
        const auto actualDb = juce::Decibels::gainToDecibels (acLevel (out.getReadPointer (0, start), n));
        EXPECT_NEAR (actualDb, expectedDb, 0.05) << "drive type " << c.driveType;
    }
}

TEST (SignalChainTest, BandsMoveTheLevelByTheirDesignedShelfAtEveryRate)
{
    struct Case { const juce::String& id; double frequency; float settingDb; };
    const Case cases[] {
        { ParameterIds::lowBand, 30.0, 15.0f }, { ParameterIds::lowBand, 30.0, -15.0f }, { ParameterIds::lowBand, 30.0, 6.0f },
        { ParameterIds::lowBand, 300.0, -9.0f }, { ParameterIds::highBand, 16000.0, 15.0f },
        { ParameterIds::highBand, 16000.0, -15.0f }, { ParameterIds::highBand, 16000.0, -9.0f },
        { ParameterIds::highBand, 5000.0, 3.0f },
    };

    // The 24-bit responses, their fade and the sine's level measured over one second leave the measured change
    // within 0.01 dB of the designed shelf at 44.1 kHz; a tenth of a decibel allows for nothing else.
    constexpr double toleranceDb = 0.1;

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        RavazazidAudioProcessor flat, shaped;

        for (const auto& c : cases)
        {
            const auto input = sine (c.frequency, 0.05f, (int) sampleRate * 2, sampleRate);
            set (shaped, ParameterIds::lowBand, 0.0f);
            set (shaped, ParameterIds::highBand, 0.0f);
            set (shaped, c.id, c.settingDb);

            const auto reference = render (flat, input, 512, sampleRate);
            const auto out = render (shaped, input, 512, sampleRate);

            const int start = (int) sampleRate, n = (int) sampleRate;
            const auto change = juce::Decibels::gainToDecibels (acLevel (out.getReadPointer (0, start), n)
                                                                / acLevel (reference.getReadPointer (0, start), n));
            const auto designed = designedShelfDb (c.id == ParameterIds::lowBand, c.settingDb, c.frequency);
            EXPECT_NEAR (change, designed, toleranceDb) << c.id << " " << c.settingDb << " dB at " << c.frequency
                                                        << " Hz, " << sampleRate << " Hz";
        }
    }
}

TEST (SignalChainTest, OneNonFiniteSampleFromTheHostLeavesTheOutputFiniteAgainWithinAResponseLength)
{
    // A band away from 0 dB, so that its responses convolve; the drive on, so that the sample passes the network.
    const auto sampleRate = 48000.0;
    const auto input = sine (440.0, 0.3f, (int) sampleRate, sampleRate);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        RavazazidAudioProcessor clean, hit;
        for (auto* p : { &clean, &hit })
        {
            set (*p, ParameterIds::highBand, 7.5f);
            set (*p, ParameterIds::lowBand, -4.0f);
            set (*p, ParameterIds::power, 0.0f);
        }

        auto damaged = input;
        const auto badAt = 12000;
        damaged.setSample (0, badAt, bad);
        damaged.setSample (1, badAt + 5, bad);

        const auto reference = render (clean, input, 256, sampleRate);
        const auto out = render (hit, damaged, 256, sampleRate);

        // Before the bad sample nothing changes: not a bit before the bands' head period that holds it, and within
        // float rounding in that period, whose samples share one transform with it. A response length after it
        // (the longest band response at 48 kHz is 8084 samples; the 20 Hz high-pass forgets it within a block)
        // every sample is finite again.
        const auto head = ConvolutionLayout::headLengthFor (256);
        const auto recovered = badAt + 5 + 8084 + 256;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                if (i < badAt / head * head)
                    ASSERT_EQ (out.getSample (c, i), reference.getSample (c, i)) << "channel " << c << ", sample " << i;
                else if (i < badAt)
                    ASSERT_NEAR (out.getSample (c, i), reference.getSample (c, i), 1.0e-6f) << "channel " << c << ", sample " << i;
                if (i >= recovered)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "channel " << c << ", sample " << i;
            }
    }
}
