// The tone stage sounds the same at every rate a host may choose as at the 44.1 kHz of its embedded responses.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "measure/ToneResponse.h"
#include "render/OfflineRenderer.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    constexpr double responseRate = 44100.0;
    constexpr int blockSize = 512;
    // The promise: within 0.1 dB of the 44.1 kHz response from 20 Hz up to 85 % of the lower Nyquist frequency.
    constexpr double lowestHz = 20.0;
    constexpr double highestFractionOfNyquist = 0.85;
    constexpr double toleranceDb = 0.1;
    // A band a hair away from 0 dB blends the unit impulse with a neighbour; it must not jump away from flat. On
    // the neighbour's plateau the blend of 0.3 dB is 0.9 + 0.1 x (3 dB) in amplitude, 0.3507 dB: what the design
    // itself gives at 44.1 kHz, plus a few thousandths for the rebuilt responses.
    constexpr double nearFlatDb = 0.3;
    const double nearFlatToleranceDb = 20.0 * std::log10 (0.9 + 0.1 * std::pow (10.0, 3.0 / 20.0)) + 0.005;

    std::unique_ptr<RavazazidAudioProcessor> makeProcessor()
    {
        auto* const consoleOutput = std::cout.rdbuf (nullptr); // the model summaries
        auto processor = std::make_unique<RavazazidAudioProcessor>();
        std::cout.rdbuf (consoleOutput);
        return processor;
    }

    struct Setting { juce::String band; double decibels; };

    // Both bands on keys (multiples of 3 dB), between keys, at the ends and near 0 dB.
    const Setting settings[] {
        { ParameterIds::highBand, 15.0 }, { ParameterIds::highBand, -15.0 }, { ParameterIds::highBand, 9.0 },
        { ParameterIds::highBand, -3.0 }, { ParameterIds::highBand, 7.5 }, { ParameterIds::highBand, -10.2 },
        { ParameterIds::highBand, nearFlatDb }, { ParameterIds::highBand, -nearFlatDb },
        { ParameterIds::lowBand, 15.0 }, { ParameterIds::lowBand, -15.0 }, { ParameterIds::lowBand, 3.0 },
        { ParameterIds::lowBand, -9.0 }, { ParameterIds::lowBand, 4.5 }, { ParameterIds::lowBand, -13.8 },
        { ParameterIds::lowBand, nearFlatDb }, { ParameterIds::lowBand, -nearFlatDb },
    };

    using Response = std::vector<ToneResponse::Point>;

    Response measure (RavazazidAudioProcessor& processor, double rate, const Setting& setting,
                      const std::vector<double>& frequencies)
    {
        OfflineRenderer renderer (processor);
        juce::StringArray notes;
        for (const auto& band : { ParameterIds::highBand, ParameterIds::lowBand })
            EXPECT_TRUE (renderer.setParameter (band, band == setting.band ? juce::String (setting.decibels) : "0", notes).isEmpty());

        return ToneResponse::measure (processor, rate, blockSize, frequencies);
    }

    class ToneStageRateTest : public testing::TestWithParam<double> {};
}

TEST_P (ToneStageRateTest, EverySettingGivesThe44100HzResponse)
{
    const auto rate = GetParam();
    const auto highestHz = highestFractionOfNyquist * juce::jmin (rate, responseRate) / 2.0;
    const auto frequencies = ToneResponse::logSpaced (lowestHz, highestHz, 160);

    auto reference = makeProcessor();
    auto atRate = makeProcessor();
    const auto flat = measure (*atRate, rate, Setting { ParameterIds::highBand, 0.0 }, frequencies);

    for (const auto& setting : settings)
    {
        const auto expected = measure (*reference, responseRate, setting, frequencies);
        const auto actual = measure (*atRate, rate, setting, frequencies);

        auto worst = 0.0, worstHz = 0.0, worstFromFlat = 0.0;
        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            const auto deviation = actual[i].decibels - expected[i].decibels;
            if (std::abs (deviation) > std::abs (worst))
            {
                worst = deviation;
                worstHz = frequencies[i];
            }
            worstFromFlat = juce::jmax (worstFromFlat, std::abs (actual[i].decibels - flat[i].decibels));
        }

        EXPECT_LE (std::abs (worst), toleranceDb)
            << setting.band << " " << setting.decibels << " dB at " << rate << " Hz: " << worst << " dB at " << worstHz << " Hz";

        if (std::abs (setting.decibels) == nearFlatDb)
            EXPECT_LE (worstFromFlat, nearFlatToleranceDb) << setting.band << " " << setting.decibels << " dB at " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, ToneStageRateTest,
                          testing::Values (22050.0, 32000.0, 48000.0, 64000.0, 88200.0, 96000.0, 176400.0, 192000.0),
                          [] (const testing::TestParamInfo<double>& info) { return std::to_string ((int) info.param) + "Hz"; });
