// A state restore beside run(), as the plug-in's description allows (state:threadSafeRestore): MOD's host, which
// otherwise mutes a plug-in while its state is restored, then restores on its own thread while audio runs. Named
// for its threads, so the thread sanitizer's stage runs it.
#include "LV2TestHost.h"
#include "core/PluginProcessor.h"

#include <lv2/atom/atom.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    using Values = std::map<std::string, float>;

    // A state holding these control values (quality 1 is High), as the processor saves it.
    std::vector<char> stateWith (const Values& values)
    {
        RavazazidAudioProcessor processor;
        for (const auto& [symbol, value] : values)
        {
            if (symbol == "quality")
            {
                processor.setDriveQuality (value >= 0.5f ? RavazazidAudioProcessor::DriveQuality::high
                                                         : RavazazidAudioProcessor::DriveQuality::standard);
                continue;
            }
            for (const auto& port : PortLayout::ports)
                if (port.role == PortLayout::Role::parameter && symbol == port.symbol)
                {
                    auto* parameter = processor.getValueTreeState().getParameter (ParameterTable::parameters[port.parameterIndex].id);
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
                }
        }
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto* bytes = static_cast<const char*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }
}

TEST (LV2RestoreThreadTest, RestoresFromABackgroundThreadWhileAudioRunsAndEndsInTheLastStateShownByTheHost)
{
    // Two states apart in every control, so that each restore moves each port.
    const Values first { { "highband", -3.25f }, { "lowband", 9.0f }, { "predrive", -20.0f }, { "postgain", 4.5f },
                         { "drivetype", 6.0f }, { "power", 0.0f }, { "quality", 1.0f } };
    const Values second { { "highband", 7.5f }, { "lowband", -2.0f }, { "predrive", -5.0f }, { "postgain", -6.0f },
                          { "drivetype", 5.0f }, { "power", 1.0f }, { "quality", 0.0f } };
    const std::vector<char> states[] { stateWith (first), stateWith (second) };
    const Values* values[] { &first, &second };

    // A host like MOD's: it offers the change requests and moves its ports when asked, on the audio thread.
    LV2TestHost host ({ 48000.0, 256, 0, true, LV2TestHost::ChangeRequestAnswer::apply });
    ASSERT_TRUE (host.isInstantiated());
    host.activate();
    juce::AudioBuffer<float> signal (2, 256);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            signal.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
    host.process (signal, 256); // leaves the signal in the input buffers that every run() below reads

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        while (running.load())
        {
            host.run (256);
            blocks.fetch_add (1);
        }
    });

    // At least 40 restores, and on until the audio thread has run 20 blocks beside them (slowly, under a
    // sanitizer), so that restores and blocks meet however fast either is.
    constexpr int leastRestores = 40, leastBlocksBeside = 20, mostRestores = 2000;
    const auto blocksBefore = blocks.load();
    int restores = 0, refused = 0;
    while (restores < leastRestores || (blocks.load() - blocksBefore < leastBlocksBeside && restores < mostRestores))
    {
        const auto& bytes = states[restores % 2];
        if (host.restore ({ { LV2TestHost::stateKey(), { LV2_ATOM__Chunk, bytes } } }) != LV2_STATE_SUCCESS)
            ++refused;
        ++restores;
        std::this_thread::sleep_for (std::chrono::milliseconds (1 + restores % 3));
    }
    const auto blocksBeside = blocks.load() - blocksBefore;

    // A few blocks after the last restore, as a host runs on.
    const auto after = blocks.load() + 8;
    while (blocks.load() < after)
        std::this_thread::yield();
    running = false;
    audio.join();

    EXPECT_EQ (refused, 0);
    EXPECT_GE (blocksBeside, leastBlocksBeside) << "the audio thread stood still during " << restores << " restores";

    // The last restore holds, in the plug-in and in every port the host shows.
    const auto last = (restores - 1) % 2;
    const auto saved = host.save();
    ASSERT_EQ (saved.count (LV2TestHost::stateKey()), 1u);
    EXPECT_EQ (saved.at (LV2TestHost::stateKey()).bytes, states[last]);
    for (const auto& [symbol, value] : *values[last])
        EXPECT_EQ (host.control (symbol.c_str()), value) << symbol;
    EXPECT_FALSE (host.getChangeRequests().empty());

    const auto output = host.process (signal, 256);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (c, i)));
}
