// lilv's own lv2apply, which offers a plug-in no feature at all, renders files through the built bundle with each
// control set on its command line, and gets what the renderer gets with the same settings.
#include "BuildPaths.h"
#include "core/PluginProcessor.h"
#include "lv2/PortLayout.h"
#include "render/ChildCommand.h"
#include "render/RenderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct ApplyCase
    {
        double rate;
        bool high;
    };

    void PrintTo (const ApplyCase& c, std::ostream* out) { *out << c.rate << " Hz, " << (c.high ? "High" : "Standard"); }

    // The drive on with the middle network, both bands between recorded responses, every level away from its
    // default; the symbol of each port with the parameter ID the renderer takes.
    struct Setting
    {
        const char* symbol;
        const char* id;
        const char* value;
    };
    const Setting settings[] {
        { "power", "poweR power", "0" }, { "drivetype", "drivetype", "5" }, { "predrive", "predrive", "-6" },
        { "highband", "highband", "4.5" }, { "lowband", "lowband", "-7.5" }, { "postgain", "postgain", "-2" },
    };

    struct LV2ApplyTest : ::testing::TestWithParam<ApplyCase> {};
}

TEST_P (LV2ApplyTest, RendersWhatTheRendererRendersWithTheSameSettings)
{
    const auto& c = GetParam();
    RenderFixtures::ScratchFolder scratch;

    // A second of a chord's fundamental and noise, loud enough to drive the network hard.
    auto input = RenderFixtures::sine (2, (int) c.rate, c.rate, 110.0, 0.6f);
    juce::Random random (3);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.addSample (channel, i, 0.2f * (random.nextFloat() - 0.5f));
    RenderFixtures::writeWav (scratch / "in.wav", input, c.rate);

    juce::StringArray lv2apply { "-i", (scratch / "in.wav").getFullPathName(), "-o", (scratch / "lv2apply.wav").getFullPathName() };
    juce::StringArray render { "--float", "--quality", c.high ? "high" : "standard", "--output",
                               (scratch / "render.wav").getFullPathName() };
    for (const auto& setting : settings)
    {
        lv2apply.addArray ({ "-c", setting.symbol, setting.value });
        render.addArray ({ "--set", juce::String (setting.id) + "=" + setting.value });
    }
    lv2apply.addArray ({ "-c", "quality", c.high ? "1" : "0", PortLayout::pluginUri });
    render.add ((scratch / "in.wav").getFullPathName());

    // The built bundle alone: no installed copy can answer for it.
    ::setenv ("LV2_PATH", juce::File (DIRAZOZU2_LV2_BUNDLE).getParentDirectory().getFullPathName().toRawUTF8(), 1);
    const auto applied = ChildCommand::run ("lv2apply", lv2apply, scratch.get());
    ASSERT_EQ (applied.exitStatus, 0) << applied.output;
    const auto rendered = ChildCommand::run (DIRAZOZU2_RENDER_BINARY, render, scratch.get());
    ASSERT_EQ (rendered.exitStatus, 0) << rendered.output;

    const auto fromLv2 = RenderFixtures::readAudio (scratch / "lv2apply.wav");
    const auto fromRenderer = RenderFixtures::readAudio (scratch / "render.wav");
    ASSERT_EQ (fromLv2.audio.getNumChannels(), 2);
    ASSERT_EQ (fromLv2.audio.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (fromRenderer.audio.getNumSamples(), input.getNumSamples());
    EXPECT_EQ (fromLv2.sampleRate, c.rate);

    // lv2apply leaves the plug-in's latency in, which the renderer takes out as a host would.
    const auto latency = c.high ? DriveOversampler::latencySamples : 0;
    double difference = 0.0, signal = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i + latency < input.getNumSamples(); ++i)
        {
            const auto reference = (double) fromRenderer.audio.getSample (channel, i);
            const auto d = (double) fromLv2.audio.getSample (channel, i + latency) - reference;
            difference += d * d;
            signal += reference * reference;
        }

    const auto depthDb = 10.0 * std::log10 (difference / signal);
    std::cout << "lv2apply against the renderer: " << depthDb << " dB" << std::endl;
    EXPECT_GT (signal / input.getNumSamples(), 0.01);
    // lv2apply runs one sample per call, the renderer 512: only the order of float operations differs.
    EXPECT_LT (depthDb, -100.0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndQualities, LV2ApplyTest, ::testing::Values (
    ApplyCase { 44100.0, false }, ApplyCase { 44100.0, true }, ApplyCase { 48000.0, false }, ApplyCase { 48000.0, true },
    ApplyCase { 96000.0, false }, ApplyCase { 96000.0, true }));
