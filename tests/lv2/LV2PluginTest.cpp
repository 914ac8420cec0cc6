// The built LV2 plug-in through its C interface: the same sound as the processor, any block a host sends, ports
// that only count when they move, a bypass without a click, and a run that never allocates.
#include "LV2TestHost.h"
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "dsp/BypassCrossfade.h"
#include "render/RenderFixtures.h"
#include "support/AllocationTracker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Quality = RavazazidAudioProcessor::DriveQuality;

    // Drive on with the middle network, both bands between recorded responses, every level away from its default.
    const std::pair<const char*, float> driveSettings[] {
        { "power", 0.0f }, { "drivetype", 5.0f }, { "predrive", -12.0f }, { "highband", 4.5f }, { "lowband", -7.5f },
        { "postgain", -3.0f },
    };

    juce::AudioBuffer<float> testSignal (double rate, double seconds)
    {
        auto signal = RenderFixtures::sine (2, (int) (rate * seconds), rate, 220.0, 0.5f);
        juce::Random random (11);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.addSample (c, i, 0.1f * (random.nextFloat() - 0.5f));
        return signal;
    }

    juce::String idOfSymbol (const char* symbol)
    {
        for (const auto& port : PortLayout::ports)
            if (std::strcmp (port.symbol, symbol) == 0 && port.role == PortLayout::Role::parameter)
                return ParameterTable::parameters[port.parameterIndex].id;
        throw std::invalid_argument (symbol);
    }

    /** The processor of the test binary itself, set and run as a host would with blocks of blockSize. */
    juce::AudioBuffer<float> renderDirectly (const juce::AudioBuffer<float>& input, double rate, int blockSize,
                                             Quality quality)
    {
        RavazazidAudioProcessor processor;
        for (const auto& [symbol, value] : driveSettings)
        {
            auto* parameter = processor.getValueTreeState().getParameter (idOfSymbol (symbol));
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        processor.setDriveQuality (quality);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start,
                                           juce::jmin (blockSize, output.getNumSamples() - start));
            processor.processBlock (view, midi);
        }
        return output;
    }

    /** How far below the reference the difference lies, in dB (minus infinity when they are identical). */
    double nullDepthDb (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& reference)
    {
        double difference = 0.0, signal = 0.0;
        for (int c = 0; c < reference.getNumChannels(); ++c)
            for (int i = 0; i < reference.getNumSamples(); ++i)
            {
                const auto d = (double) actual.getSample (c, i) - (double) reference.getSample (c, i);
                difference += d * d;
                signal += (double) reference.getSample (c, i) * reference.getSample (c, i);
            }
        return 10.0 * std::log10 (difference / signal);
    }

    void setDriveSettings (LV2TestHost& host, Quality quality)
    {
        for (const auto& [symbol, value] : driveSettings)
            host.control (symbol) = value;
        host.control ("quality") = quality == Quality::high ? 1.0f : 0.0f;
    }

    struct RenderCase
    {
        double rate;
        Quality quality;
        int offeredMaximum; // what the host says of its blocks (0: nothing)
        int hostBlock;      // what it then sends
        bool inPlace;
    };

    void PrintTo (const RenderCase& c, std::ostream* out)
    {
        *out << c.rate << " Hz, " << (c.quality == Quality::high ? "High" : "Standard") << ", offered "
             << c.offeredMaximum << ", blocks of " << c.hostBlock << (c.inPlace ? ", in place" : "");
    }

    struct LV2RenderTest : ::testing::TestWithParam<RenderCase> {};
}

// Ports set before the first run take effect from its first sample, as lv2apply and pedal hosts set them; blocks
// longer than the host promised (or than the plug-in had to guess) are split into the prepared length.
TEST_P (LV2RenderTest, SoundsAsTheProcessorDoesWithTheSameSettings)
{
    const auto& c = GetParam();
    LV2TestHost host ({ c.rate, c.offeredMaximum, 0, false });
    ASSERT_TRUE (host.isInstantiated());
    setDriveSettings (host, c.quality);
    host.activate();

    const auto input = testSignal (c.rate, 0.5);
    const auto actual = host.process (input, c.hostBlock, c.inPlace);

    // The processor prepared for the same length the plug-in prepared for, and fed the pieces it makes.
    const auto prepared = c.offeredMaximum > 0 ? c.offeredMaximum : 1024;
    const auto expected = renderDirectly (input, c.rate, juce::jmin (prepared, c.hostBlock), c.quality);

    EXPECT_EQ (host.getLatency(), c.quality == Quality::high ? (float) DriveOversampler::latencySamples : 0.0f);
    EXPECT_GT (expected.getRMSLevel (0, 0, expected.getNumSamples()), 0.05f);
    // The same code on the same samples in the same pieces: identical but for the order of float operations in
    // the partitioned convolution, which a piece boundary moves.
    EXPECT_LT (nullDepthDb (actual, expected), -100.0) << "max difference " << RenderFixtures::maxDifference (actual, expected);
}

INSTANTIATE_TEST_SUITE_P (RatesQualitiesAndBlocks, LV2RenderTest, ::testing::Values (
    RenderCase { 44100.0, Quality::standard, 512, 512, false },
    RenderCase { 48000.0, Quality::high, 256, 100, true },
    RenderCase { 22050.0, Quality::standard, 0, 3000, false },
    RenderCase { 96000.0, Quality::high, 0, 1024, true },
    RenderCase { 192000.0, Quality::standard, 4096, 4096, false },
    RenderCase { 48000.0, Quality::standard, 0, 1, false }));

TEST (LV2PluginTest, RunNeverTouchesTheHeapWhateverMovesAndHoweverLongTheBlock)
{
    LV2TestHost host ({ 48000.0, 0, 256, false });
    ASSERT_TRUE (host.isInstantiated());
    host.activate();
    const auto input = testSignal (48000.0, 0.1);
    host.process (input, 256); // past the first blocks' one-off work

    const int lengths[] { 256, 1, 2000, 0, 64, 4096, 257 };
    int heapCalls = 0, block = 0;
    for (int round = 0; round < 3; ++round)
        for (const auto length : lengths)
        {
            // Every control moves now and then, the quality and the bypass included.
            host.control ("postgain") = (float) (block % 7) - 3.0f;
            host.control ("predrive") = -30.0f + (float) (block % 5);
            host.control ("power") = (float) (block % 2);
            host.control ("drivetype") = 4.0f + (float) (block % 3);
            host.control ("highband") = (float) (block % 11) - 5.0f;
            host.control ("quality") = (float) ((block / 3) % 2);
            host.control ("enabled") = (float) ((block / 4) % 2);
            ++block;

            AllocationTracker tracker;
            host.run ((uint32_t) length);
            heapCalls += tracker.getHeapCalls();
        }

    EXPECT_EQ (heapCalls, 0);
}

// The host's bypass: the output glides to the input, delayed as the processing delays it, and back.
TEST (LV2PluginTest, BypassGlidesToTheDelayedInputAndBackWithoutAClick)
{
    for (const auto quality : { Quality::standard, Quality::high })
    {
        SCOPED_TRACE (quality == Quality::high ? "High" : "Standard");
        constexpr double rate = 48000.0;
        LV2TestHost host ({ rate, 128, 0, false });
        ASSERT_TRUE (host.isInstantiated());
        setDriveSettings (host, quality);
        host.activate();

        const auto input = RenderFixtures::sine (2, (int) rate, rate, 440.0, 0.5f);
        const auto third = input.getNumSamples() / 3;
        juce::AudioBuffer<float> output (2, input.getNumSamples());

        for (int part = 0; part < 3; ++part)
        {
            host.control ("enabled") = part == 1 ? 0.0f : 1.0f;
            juce::AudioBuffer<float> piece (2, third);
            for (int c = 0; c < 2; ++c)
                piece.copyFrom (c, 0, input, c, part * third, third);
            const auto processed = host.process (piece, 128);
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, part * third, processed, c, 0, third);
        }

        // Bypassed, once the glide is over: the input itself, delayed by the latency the host compensates.
        const auto latency = (int) host.getLatency();
        const auto glide = (int) (BypassCrossfade::crossfadeSeconds * rate);
        for (int c = 0; c < 2; ++c)
            for (int i = third + glide; i < 2 * third; ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;

        // No step between samples much larger than the sine's own largest (0.5 * 2 pi * 440 / 48000 = 0.029) or the
        // driven signal's: a hard switch between the two would jump by up to their sum.
        float largestStep = 0.0f;
        for (int i = third - 100; i < third + glide + 100; ++i)
            largestStep = juce::jmax (largestStep, std::abs (output.getSample (0, i) - output.getSample (0, i - 1)));
        for (int i = 2 * third - 100; i < 2 * third + glide + 100; ++i)
            largestStep = juce::jmax (largestStep, std::abs (output.getSample (0, i) - output.getSample (0, i - 1)));
        float steadyStep = 0.0f;
        for (int i = third / 2; i < third; ++i)
            steadyStep = juce::jmax (steadyStep, std::abs (output.getSample (0, i) - output.getSample (0, i - 1)));
        EXPECT_LT (largestStep, juce::jmax (steadyStep, 0.03f) * 1.2f);
    }
}

// A board may have no display and no writable home: the plug-in still makes and runs its instances.
TEST (LV2PluginTest, RunsWithoutADisplayOrAWritableHome)
{
    ::unsetenv ("DISPLAY");
    ::unsetenv ("WAYLAND_DISPLAY");
    // Nothing can be made below /proc, not even by root.
    ::setenv ("HOME", "/proc/self/no-home", 1);
    ::setenv ("XDG_CONFIG_HOME", "/proc/self/no-home/.config", 1);
    ::setenv ("XDG_DATA_HOME", "/proc/self/no-home/.local/share", 1);

    LV2TestHost host ({ 48000.0, 256, 0, false });
    ASSERT_TRUE (host.isInstantiated());
    setDriveSettings (host, Quality::high);
    host.activate();
    const auto output = host.process (testSignal (48000.0, 0.2), 256);

    EXPECT_GT (output.getRMSLevel (0, 0, output.getNumSamples()), 0.05f);
    EXPECT_EQ (host.getLatency(), (float) DriveOversampler::latencySamples);
}
