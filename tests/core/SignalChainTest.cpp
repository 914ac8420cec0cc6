// The whole chain with the real embedded networks and responses: drive levels and band shelves as users hear them.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 44100.0;

    void set (RavazazidAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::AudioBuffer<float> sine (double frequency, float amplitude, int length)
    {
        juce::AudioBuffer<float> b (2, length);
        for (int i = 0; i < length; ++i)
        {
            const auto s = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
            b.setSample (0, i, s);
            b.setSample (1, i, s);
        }
        return b;
    }

    juce::AudioBuffer<float> render (RavazazidAudioProcessor& p, juce::AudioBuffer<float> audio, int blockSize = 512)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, audio.getNumSamples() - start));
            p.processBlock (view, midi);
        }
        return audio;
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

TEST (SignalChainTest, BandsMoveTheLevelDeepInTheirShelfByTheirSetting)
{
    struct Case { const juce::String& id; double frequency; float settingDb; };
    const Case cases[] {
        { ParameterIds::lowBand, 30.0, 15.0f }, { ParameterIds::lowBand, 30.0, -15.0f }, { ParameterIds::lowBand, 30.0, 6.0f },
        { ParameterIds::highBand, 16000.0, 15.0f }, { ParameterIds::highBand, 16000.0, -15.0f }, { ParameterIds::highBand, 16000.0, -9.0f },
    };

    for (const auto& c : cases)
    {
        const auto input = sine (c.frequency, 0.05f, (int) rate * 2);
        RavazazidAudioProcessor flat, shaped;
        set (shaped, c.id, c.settingDb);

        const auto reference = render (flat, input);
        const auto out = render (shaped, input);

        const int start = (int) rate, n = (int) rate;
        const auto change = juce::Decibels::gainToDecibels (acLevel (out.getReadPointer (0, start), n)
                                                            / acLevel (reference.getReadPointer (0, start), n));
        // Deep in the shelf, but a shelf is never quite at its plateau: within 1.5 dB of the setting.
        EXPECT_NEAR (change, c.settingDb, 1.5) << c.id << " at " << c.frequency << " Hz";
    }
}
