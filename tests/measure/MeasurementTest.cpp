// The measurements against what is known exactly: the 20 Hz high-pass, the output level and a linear chain.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "measure/DriveResponse.h"
#include "measure/ToneResponse.h"
#include "render/OfflineRenderer.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    std::unique_ptr<RavazazidAudioProcessor> processorWith (const std::map<juce::String, juce::String>& settings)
    {
        auto* const consoleOutput = std::cout.rdbuf (nullptr);
        auto processor = std::make_unique<RavazazidAudioProcessor>();
        std::cout.rdbuf (consoleOutput);

        OfflineRenderer renderer (*processor);
        juce::StringArray notes;
        for (const auto& [id, value] : settings)
            EXPECT_TRUE (renderer.setParameter (id, value, notes).isEmpty()) << id;

        return processor;
    }

    // The chain's first-order 20 Hz high-pass, as designed; the bands at 0 dB are plain unit gains.
    double highPassDb (double frequency)
    {
        const auto ratio = frequency / RavazazidAudioProcessor::highPassHz;
        return 10.0 * std::log10 (ratio * ratio / (1.0 + ratio * ratio));
    }
}

TEST (ToneResponseTest, FlatBandsMeasureTheHighPassAndTheOutputLevel)
{
    const std::vector<double> frequencies { 20.0, 40.0, 100.0, 1000.0, 10000.0, 19000.0 };

    // The bilinear high-pass departs from the analogue one near Nyquist by less than this at 19 kHz, and the
    // interpolation between 0.7 Hz bins adds far less.
    constexpr double toleranceDb = 0.02;

    for (const auto* postGain : { "0", "-6", "12.5" })
    {
        auto processor = processorWith ({ { ParameterIds::postGain, postGain } });
        const auto response = ToneResponse::measure (*processor, rate, blockSize, frequencies);
        ASSERT_EQ (response.size(), frequencies.size());

        for (size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR (response[i].decibels, highPassDb (frequencies[i]) + juce::String (postGain).getDoubleValue(), toleranceDb)
                << "postgain " << postGain << " at " << frequencies[i] << " Hz";
    }
}

TEST (ToneResponseTest, ABandAtItsExtremesMovesOnlyItsOwnEndOfTheSpectrum)
{
    const std::vector<double> frequencies { 40.0, 1000.0, 4000.0, 15000.0 };
    const auto flat = ToneResponse::measure (*processorWith ({}), rate, blockSize, frequencies);

    // Each band is a shelf: the far end of the spectrum stays within a fraction of a decibel of flat. (The low
    // band's responses also lose about 1 dB at the top octave, so its far end is taken at 4 kHz.)
    constexpr double untouchedDb = 0.5;
    // ... while its own end moves by most of the 15 dB the knob promises.
    constexpr double movedDb = 8.0;

    const struct { const char* id; const char* value; size_t ownEnd, farEnd; double sign; } cases[] {
        { "highband", "15", 3, 0, 1.0 }, { "highband", "-15", 3, 0, -1.0 },
        { "lowband", "15", 0, 2, 1.0 },  { "lowband", "-15", 0, 2, -1.0 },
    };

    for (const auto& c : cases)
    {
        const auto response = ToneResponse::measure (*processorWith ({ { c.id, c.value } }), rate, blockSize, frequencies);
        EXPECT_GT (c.sign * (response[c.ownEnd].decibels - flat[c.ownEnd].decibels), movedDb) << c.id << " " << c.value;
        EXPECT_NEAR (response[c.farEnd].decibels, flat[c.farEnd].decibels, untouchedDb) << c.id << " " << c.value;
        EXPECT_NEAR (response[1].decibels, flat[1].decibels, untouchedDb) << c.id << " " << c.value;
    }
}

TEST (DriveResponseTest, ALinearChainShowsTheSineAlone)
{
    constexpr double levelDb = -6.0;
    auto processor = processorWith ({}); // the drive is out by default
    const auto result = DriveResponse::measure (*processor, rate, blockSize, levelDb, 1000.0, 10);

    // Moved onto the FFT grid: within half a bin of the request.
    EXPECT_NEAR (result.frequency, 1000.0, rate / (1 << DriveResponse::fftOrder) / 2.0);
    ASSERT_EQ (result.harmonicsDb.size(), 10u);
    EXPECT_NEAR (result.harmonicsDb[0], levelDb + highPassDb (result.frequency), 0.01);

    // Float processing leaves the other harmonics near the 24-bit floor, far below any drive's.
    for (size_t h = 1; h < result.harmonicsDb.size(); ++h)
        EXPECT_LT (result.harmonicsDb[h], -110.0) << "harmonic " << h + 1;

    // Output follows input, up to the high-pass's phase lead at 1 kHz (atan (20 / 1000) of the amplitude).
    const auto amplitude = std::pow (10.0, levelDb / 20.0);
    ASSERT_EQ ((int) result.transfer.size(), DriveResponse::curvePoints);
    for (const auto& point : result.transfer)
        EXPECT_NEAR (point.output, point.input, amplitude * std::atan (20.0 / 1000.0) * 1.05);
}

TEST (DriveResponseTest, EachDriveTypeAddsHarmonicsTheLinearChainDoesNot)
{
    for (const auto* driveType : { "4", "5", "6" })
    {
        auto processor = processorWith ({ { ParameterIds::power, "0" }, { ParameterIds::driveType, driveType },
                                          { ParameterIds::preDrive, "0" } });
        const auto result = DriveResponse::measure (*processor, rate, blockSize, 0.0, 1000.0, 10);
        ASSERT_EQ (result.harmonicsDb.size(), 10u);

        // The strongest distortion product of every network at full drive is well above the linear chain's floor.
        const auto strongest = *std::max_element (result.harmonicsDb.begin() + 1, result.harmonicsDb.end());
        EXPECT_GT (strongest, -60.0) << "drivetype " << driveType;
    }
}
