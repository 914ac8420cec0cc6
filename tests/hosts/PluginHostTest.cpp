// Loads the built VST3 and LV2 through JUCE's own hosting, as DAWs load them, and compares with the processor.
#include "BuildPaths.h"
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "lv2/PortLayout.h"
#include "hosts/DecoyInstallation.h"
#include "validate/HostedPlugin.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    struct HostedFormat
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioPluginFormat>()> create;
        juce::String bundle;
        // The ID a host sees for one of our parameter IDs.
        std::function<juce::String (const juce::String&)> hostId;
    };

    std::vector<HostedFormat> formats()
    {
        return {
            { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, DIRAZOZU2_VST3_BUNDLE,
              // JUCE's VST3 wrapper publishes each parameter under the hash of its ID.
              [] (const juce::String& id) { return juce::String ((juce::int32) (id.hashCode() & 0x7fffffff)); } },
            { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, DIRAZOZU2_LV2_BUNDLE,
              // Each parameter is a control port, which JUCE's LV2 hosting names by the port's symbol.
              [] (const juce::String& id)
              {
                  for (const auto& port : PortLayout::ports)
                      if (port.role == PortLayout::Role::parameter && id == ParameterTable::parameters[port.parameterIndex].id)
                          return "sym:" + juce::String (port.symbol);
                  return juce::String();
              } },
        };
    }

    // A host loading the built bundle on a user's machine: copies of the plug-in and a decoy installed around it.
    struct LoadedPlugin
    {
        explicit LoadedPlugin (const HostedFormat& hosted) : plugin (juce::File (hosted.bundle))
        {
            if (error = decoys.getError(); error.isNotEmpty())
                return;
            if (error = plugin.load(); error.isNotEmpty())
                return;

            std::cout << "loaded binary " << plugin.getLoadedBinary().getFullPathName() << std::endl;
            instance = plugin.createInstance (rate, blockSize, error);
        }

        DecoyInstallation decoys;
        HostedPlugin plugin;
        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    juce::AudioProcessorParameter* findHostParameter (juce::AudioProcessor& plugin, const juce::String& hostId)
    {
        for (auto* parameter : plugin.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == hostId)
                    return parameter;
        return nullptr;
    }

    juce::AudioBuffer<float> testSignal (int length)
    {
        juce::AudioBuffer<float> b (2, length);
        juce::Random random (7);
        for (int i = 0; i < length; ++i)
        {
            const auto s = 0.4f * std::sin ((float) i * 0.031f) + 0.05f * (random.nextFloat() - 0.5f);
            b.setSample (0, i, s);
            b.setSample (1, i, -0.7f * s);
        }
        return b;
    }

    juce::AudioBuffer<float> renderBlocks (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> out (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, blockSize);
            processor.processBlock (view, midi);
        }
        return out;
    }

    struct PluginHostTest : ::testing::TestWithParam<int> {};
}

TEST_P (PluginHostTest, HostSeesTheNameAndTheSixParameters)
{
    const auto hosted = formats()[(size_t) GetParam()];
    LoadedPlugin loaded (hosted);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = loaded.instance;

    EXPECT_EQ (plugin->getName(), "DirazozU2");
    // The VST3 takes MIDI and ignores it; the LV2 has no MIDI port to ignore.
    EXPECT_EQ (plugin->acceptsMidi(), juce::String (hosted.name) == "VST3");
    EXPECT_FALSE (plugin->producesMidi());

    RavazazidAudioProcessor reference;

    for (auto* ours : reference.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (ours);
        const auto id = ranged->getParameterID();
        SCOPED_TRACE (id.toStdString());

        auto* theirs = findHostParameter (*plugin, hosted.hostId (id));
        ASSERT_NE (theirs, nullptr) << "host ID " << hosted.hostId (id);

        EXPECT_EQ (theirs->getName (100), ours->getName (100));
        EXPECT_FLOAT_EQ (theirs->getDefaultValue(), ours->getDefaultValue());
        EXPECT_FLOAT_EQ (theirs->getValue(), ours->getValue());

        // The ends of the range as the host shows them: the number, or for the LV2's drive switch the name of
        // the network (its scale points).
        const auto& definition = ParameterTable::parameters[ours->getParameterIndex()];
        for (const auto end : { 0.0f, 1.0f })
        {
            if (juce::String (hosted.name) != "LV2" || definition.kind == ParameterTable::Kind::level)
                EXPECT_FLOAT_EQ (theirs->getText (end, 100).getFloatValue(), ours->getText (end, 100).getFloatValue());
            else if (definition.kind == ParameterTable::Kind::choice)
                EXPECT_EQ (theirs->getText (end, 100), definition.namedValues[end == 0.0f ? 0 : definition.numNamedValues - 1].name);
        }
    }
}

TEST_P (PluginHostTest, ParametersSetThroughTheHostRenderLikeTheProcessorItself)
{
    const auto hosted = formats()[(size_t) GetParam()];
    LoadedPlugin loaded (hosted);
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    auto& plugin = loaded.instance;

    RavazazidAudioProcessor direct;
    for (auto* processor : { (juce::AudioProcessor*) plugin.get(), (juce::AudioProcessor*) &direct })
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    // Set once both are prepared, as a host's automation would: JUCE's LV2 hosting starts a new instance in
    // prepareToPlay, with the values its control ports held, which only its blocks write.
    const std::pair<juce::String, float> settings[] {
        { ParameterIds::power, 0.0f }, { ParameterIds::preDrive, -12.0f }, { ParameterIds::postGain, -6.0f },
        { ParameterIds::driveType, 5.0f }, { ParameterIds::highBand, 6.0f }, { ParameterIds::lowBand, -4.5f },
    };

    for (const auto& [id, value] : settings)
    {
        auto* ours = direct.getValueTreeState().getParameter (id);
        const auto normalised = ours->convertTo0to1 (value);
        ours->setValueNotifyingHost (normalised);

        auto* theirs = findHostParameter (*plugin, hosted.hostId (id));
        ASSERT_NE (theirs, nullptr) << id;
        theirs->setValueNotifyingHost (normalised);
    }

    const auto input = testSignal (blockSize * 40);
    const auto expected = renderBlocks (direct, input);
    const auto actual = renderBlocks (*plugin, input);

    // Both run the same code on the same samples; only the block in which the host delivers the parameter
    // changes could differ, so compare from the second block on.
    for (int c = 0; c < 2; ++c)
        for (int i = blockSize; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), 1e-5f) << "channel " << c << " sample " << i;

    EXPECT_GT (expected.getRMSLevel (0, blockSize, input.getNumSamples() - blockSize), 0.01f);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BuiltFormats, PluginHostTest, ::testing::Values (0, 1),
                          [] (const auto& info) { return std::string (formats()[(size_t) info.param].name); });

namespace
{
    juce::String runTool (const juce::StringArray& command, int& exitCode)
    {
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            exitCode = -1;
            return "could not start " + command[0];
        }
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        exitCode = (int) process.getExitCode();
        return output;
    }
}

TEST (LV2BundleTest, LilvReadsTheBundleDescription)
{
    const auto folder = juce::File (DIRAZOZU2_LV2_BUNDLE).getParentDirectory().getFullPathName();
    ::setenv ("LV2_PATH", folder.toRawUTF8(), 1);

    int exitCode = 0;
    const auto list = runTool ({ "lv2ls" }, exitCode);
    ASSERT_EQ (exitCode, 0) << list;
    EXPECT_TRUE (list.contains (DIRAZOZU2_LV2URI)) << list;

    const auto info = runTool ({ "lv2info", DIRAZOZU2_LV2URI }, exitCode);
    ASSERT_EQ (exitCode, 0) << info;
    EXPECT_TRUE (info.contains ("Name:              DirazozU2")) << info;
    EXPECT_TRUE (info.contains ("Binary:")) << info;
    EXPECT_TRUE (info.contains ("libDirazozU2.so")) << info;
}

TEST (LV2BundleTest, ItsDescriptionMeetsLV2sSchemas)
{
    // LV2's own checker, over the vocabularies and schemas lv2-dev installs; the terms the description takes from
    // MOD and KXStudio are defined for it by a file of the tests' own.
    juce::StringArray command { "lv2_validate", juce::String (DIRAZOZU2_SOURCE_DIR) + "/tests/lv2/external-vocabularies.ttl" };
    for (const auto& ttl : juce::File (DIRAZOZU2_LV2_BUNDLE).findChildFiles (juce::File::findFiles, false, "*.ttl"))
        command.add (ttl.getFullPathName());
    ASSERT_EQ (command.size(), 7) << "the bundle's five Turtle files";

    int exitCode = 0;
    const auto report = runTool (command, exitCode);
    EXPECT_EQ (exitCode, 0) << report;
    EXPECT_TRUE (report.contains ("Found 0 errors")) << report;
    EXPECT_FALSE (report.contains ("warning:")) << report;
}
