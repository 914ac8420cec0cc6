// The drive in High quality: what folds back, the latency it reports, and switching while the host plays.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "measure/DriveResponse.h"
#include "support/AllocationTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using Quality = RavazazidAudioProcessor::DriveQuality;

namespace
{
    void setParameter (RavazazidAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    std::unique_ptr<RavazazidAudioProcessor> driveProcessor (Quality quality, int driveType, float preDriveDb)
    {
        auto* const console = std::cout.rdbuf (nullptr); // the model parser's summary
        auto p = std::make_unique<RavazazidAudioProcessor>();
        std::cout.rdbuf (console);

        setParameter (*p, ParameterIds::power, 0.0f);
        setParameter (*p, ParameterIds::driveType, (float) driveType);
        setParameter (*p, ParameterIds::preDrive, preDriveDb);
        p->setDriveQuality (quality);
        return p;
    }

    juce::AudioBuffer<float> render (RavazazidAudioProcessor& p, const juce::AudioBuffer<float>& input, double rate,
                                     int blockSize)
    {
        p.setRateAndBufferSizeDetails (rate, blockSize);
        p.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> out (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start,
                                           juce::jmin (blockSize, out.getNumSamples() - start));
            p.processBlock (view, midi);
        }
        return out;
    }
}

TEST (DriveQualityTest, HighMeetsTheAliasingTargetsAndKeepsTheHarmonicsBelowTenKilohertz)
{
    // A sine at -6 dBFS through each network at PreDrive +12 dB, at 44.1 kHz, where folding back is worst.
    constexpr double rate = 44100.0, levelDb = -6.0;
    constexpr float preDriveDb = 12.0f;
    constexpr int blockSize = 512, harmonics = 10;
    constexpr double keptHarmonicsBelowHz = 10000.0;
    // Harmonics are compared within this; only those well above what folds back in Standard, whose own bins
    // would otherwise read that noise along with them.
    constexpr double harmonicToleranceDb = 0.5;
    constexpr double comparedHarmonicsAboveDb = -80.0;

    const struct { int driveType; double targetDb; } curves[] {
        { RevazUrezadozezDSP::cleanDriveType, -80.0 },
        { RevazUrezadozezDSP::mediumDriveType, -70.0 },
        { RevazUrezadozezDSP::dirtyDriveType, -60.0 },
    };

    for (const auto& curve : curves)
        for (const auto frequency : { 1000.0, 3000.0, 6000.0 })
        {
            SCOPED_TRACE ("drive type " + juce::String (curve.driveType) + ", " + juce::String (frequency) + " Hz");
            auto standard = driveProcessor (Quality::standard, curve.driveType, preDriveDb);
            auto high = driveProcessor (Quality::high, curve.driveType, preDriveDb);
            const auto before = DriveResponse::measure (*standard, rate, blockSize, levelDb, frequency, harmonics);
            const auto after = DriveResponse::measure (*high, rate, blockSize, levelDb, frequency, harmonics);

            EXPECT_LE (after.nonHarmonicDb, curve.targetDb);

            for (size_t h = 0; h < before.harmonicsDb.size(); ++h)
                if ((double) (h + 1) * before.frequency < keptHarmonicsBelowHz && before.harmonicsDb[h] > comparedHarmonicsAboveDb)
                    EXPECT_NEAR (after.harmonicsDb[h], before.harmonicsDb[h], harmonicToleranceDb) << "harmonic " << h + 1;
        }
}

TEST (DriveQualityTest, TheLatencyReportedIsTheDelayMeasuredAtEveryRate)
{
    // Tones well inside every filter's passband, through a network that stays linear at this level, so High is
    // Standard delayed; and with the drive off, where High keeps its filters and so the same delay.
    constexpr int blockSize = 480, searchedLags = 400;
    const double tones[] { 100.0, 1000.0, 4000.0 };
    // The antiderivative stage averages over a quarter of a host sample, 0.1% (-60 dB) down at 4 kHz at 44.1 kHz.
    constexpr double residualDb = -50.0;

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // Preparing for a rate other than 44.1 kHz rebuilds the bands' responses, so each pair serves both cases.
        auto standard = driveProcessor (Quality::standard, RevazUrezadozezDSP::cleanDriveType, 0.0f);
        auto high = driveProcessor (Quality::high, RevazUrezadozezDSP::cleanDriveType, 0.0f);

        for (const bool driveOn : { true, false })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, drive " + (driveOn ? "on" : "off"));
            const auto length = (int) (0.25 * rate);
            juce::AudioBuffer<float> input (2, length);
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < length; ++n)
                {
                    double x = 0.0;
                    for (const auto f : tones)
                        x += 0.1 * std::sin (juce::MathConstants<double>::twoPi * f * n / rate + c + f);
                    input.setSample (c, n, (float) x);
                }

            for (auto* p : { standard.get(), high.get() })
                setParameter (*p, ParameterIds::power, driveOn ? 0.0f : 1.0f);

            const auto expected = render (*standard, input, rate, blockSize);
            const auto delayed = render (*high, input, rate, blockSize);
            ASSERT_EQ (standard->getLatencySamples(), 0);

            // Compared past the onset, where the two differ by how their filters ring at the jump from silence.
            const auto from = (int) (0.05 * rate);
            constexpr int compared = 8192;
            ASSERT_LT (from + compared + searchedLags, length);

            const auto residualAt = [&] (int lag)
            {
                double error = 0.0, power = 0.0;
                for (int c = 0; c < 2; ++c)
                    for (int n = from; n < from + compared; ++n)
                    {
                        const auto d = (double) delayed.getSample (c, n + lag) - expected.getSample (c, n);
                        error += d * d;
                        power += (double) expected.getSample (c, n) * expected.getSample (c, n);
                    }
                return 10.0 * std::log10 (juce::jmax (1.0e-30, error / power));
            };

            int bestLag = 0;
            auto bestResidual = residualAt (0);
            for (int lag = 1; lag < searchedLags; ++lag)
                if (const auto residual = residualAt (lag); residual < bestResidual)
                {
                    bestLag = lag;
                    bestResidual = residual;
                }

            EXPECT_EQ (bestLag, high->getLatencySamples());
            EXPECT_LT (bestResidual, residualDb);
        }
    }
}

TEST (DriveQualityTest, SwitchingWhilePlayingFadesWithoutAClickAndNeverAllocates)
{
    constexpr double rate = 48000.0, frequency = 1000.0;
    constexpr float amplitude = 0.5f;
    constexpr int maxBlock = 256;
    auto p = driveProcessor (Quality::standard, RevazUrezadozezDSP::cleanDriveType, 0.0f);
    p->setRateAndBufferSizeDetails (rate, maxBlock);
    p->prepareToPlay (rate, maxBlock);

    juce::AudioBuffer<float> storage (2, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    juce::int64 position = 0;
    float previous = 0.0f, largestStep = 0.0f, steadyStep = 0.0f;
    int heapCalls = 0;

    const auto play = [&] (int length, bool measured)
    {
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, 0, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                block.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency
                                                                       * (double) (position + i) / rate));
        position += length;

        {
            AllocationTracker tracker;
            p->processBlock (block, midi);
            heapCalls += tracker.getHeapCalls();
        }

        for (int i = 0; i < length; ++i)
        {
            const auto step = std::abs (block.getSample (0, i) - previous);
            (measured ? largestStep : steadyStep) = juce::jmax (measured ? largestStep : steadyStep, step);
            previous = block.getSample (0, i);
        }
    };

    // Past the level ramps and the high-pass's settling, the steady sine's largest step between samples.
    for (int b = 0; b < 40; ++b)
        play (maxBlock, false);

    const int lengths[] { 256, 1, 64, 0, 255, 100, 256, 17, 256, 256 };
    for (const auto quality : { Quality::high, Quality::standard, Quality::high })
    {
        p->setDriveQuality (quality); // on the message thread, between blocks
        for (const auto length : lengths)
            play (length, true);

        // The drive off and on again, and another network, in this quality.
        setParameter (*p, ParameterIds::power, 1.0f);
        for (const auto length : lengths)
            play (length, true);
        setParameter (*p, ParameterIds::power, 0.0f);
        setParameter (*p, ParameterIds::driveType, 5.0f);
        for (const auto length : lengths)
            play (length, true);
        setParameter (*p, ParameterIds::driveType, 4.0f);
    }

    EXPECT_EQ (heapCalls, 0);
    // The sine at 1 kHz moves by up to 6.5% of its amplitude per sample; a jump in delay would show as a step
    // of up to twice the amplitude. Power and network changes glide in level, so they stay within the bound too.
    EXPECT_LT (largestStep, 1.5f * steadyStep);
}
