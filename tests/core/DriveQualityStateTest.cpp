// The drive quality in the saved state: one root property in High, nothing at all in Standard.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "presets/PresetTestSupport.h"
#include "render/OfflineRenderer.h"

#include <gtest/gtest.h>

using PresetTestSupport::PresetFixture;
using Quality = RavazazidAudioProcessor::DriveQuality;

namespace
{
    struct DriveQualityStateTest : public PresetFixture
    {
        static juce::ValueTree treeOf (const juce::MemoryBlock& block)
        {
            return juce::ValueTree::readFromData (block.getData(), block.getSize());
        }

        static juce::MemoryBlock bytesOfTree (const juce::ValueTree& tree)
        {
            juce::MemoryBlock block;
            juce::MemoryOutputStream stream (block, false);
            tree.writeToStream (stream);
            stream.flush();
            return block;
        }

        static void expectQuality (RavazazidAudioProcessor& p, Quality quality)
        {
            EXPECT_EQ (p.getDriveQuality(), quality);
            EXPECT_EQ (p.getLatencySamples(), quality == Quality::high ? DriveOversampler::latencySamples : 0);
        }
    };
}

TEST_F (DriveQualityStateTest, HighAddsExactlyOneRootPropertyAndStandardRemovesIt)
{
    RavazazidAudioProcessor p;
    const auto fresh = stateOf (p);

    p.setDriveQuality (Quality::high);
    auto high = treeOf (stateOf (p));
    ASSERT_TRUE (high.isValid());
    EXPECT_EQ (high[RavazazidAudioProcessor::driveQualityProperty].toString(), RavazazidAudioProcessor::driveQualityHigh);

    // Everything else is the fresh state, byte for byte.
    high.removeProperty (RavazazidAudioProcessor::driveQualityProperty, nullptr);
    EXPECT_EQ (bytesOfTree (high), fresh);

    p.setDriveQuality (Quality::standard);
    EXPECT_EQ (stateOf (p), fresh);
    expectQuality (p, Quality::standard);
}

TEST_F (DriveQualityStateTest, SessionsAndPresetFilesCarryTheQuality)
{
    for (const auto quality : { Quality::standard, Quality::high })
        for (const bool throughPresetFile : { false, true })
        {
            SCOPED_TRACE (juce::String (quality == Quality::high ? "High" : "Standard")
                          + (throughPresetFile ? ", preset file" : ", host session"));
            RavazazidAudioProcessor source;
            setValue (source, ParameterIds::preDrive, -3.0f);
            setValue (source, ParameterIds::driveType, 6.0f);
            source.setDriveQuality (quality);
            const auto saved = stateOf (source);

            // The restoring instance starts in the other quality, so a state that left it alone would show.
            RavazazidAudioProcessor restored;
            restored.setDriveQuality (quality == Quality::high ? Quality::standard : Quality::high);

            if (throughPresetFile)
            {
                const auto file = presetFolder().getChildFile ("Quality.rcp");
                ASSERT_TRUE (file.getParentDirectory().createDirectory());
                ASSERT_TRUE (file.replaceWithData (saved.getData(), saved.getSize()));
                ASSERT_EQ (OfflineRenderer (restored).loadState (file), juce::String());
            }
            else
            {
                restored.setStateInformation (saved.getData(), (int) saved.getSize());
            }

            expectQuality (restored, quality);
            EXPECT_EQ (valueOf (restored, ParameterIds::preDrive), -3.0f);
            EXPECT_EQ (valueOf (restored, ParameterIds::driveType), 6.0f);
            EXPECT_EQ (stateOf (restored), saved);
        }
}

TEST_F (DriveQualityStateTest, AnyOtherValueOfThePropertyLoadsAsStandardWithTheRestOfTheState)
{
    const juce::var others[] { "high", "HIGH", "High ", " High", "Standard", "", 1, true, 2.5,
                               juce::var (juce::MemoryBlock ("High", 4)), juce::var (juce::Array<juce::var> { "High" }) };

    for (const auto& value : others)
    {
        SCOPED_TRACE (value.toString());
        RavazazidAudioProcessor source;
        setValue (source, ParameterIds::postGain, 7.5f);
        source.setDriveQuality (Quality::high);
        auto tree = treeOf (stateOf (source));
        tree.setProperty (RavazazidAudioProcessor::driveQualityProperty, value, nullptr);
        const auto block = bytesOfTree (tree);

        RavazazidAudioProcessor restored;
        restored.setDriveQuality (Quality::high);
        restored.setStateInformation (block.getData(), (int) block.getSize());

        expectQuality (restored, Quality::standard);
        EXPECT_EQ (valueOf (restored, ParameterIds::postGain), 7.5f);

        // Saved again, it is the state this plug-in writes in Standard: the stray value is gone.
        auto expected = treeOf (stateOf (source));
        expected.removeProperty (RavazazidAudioProcessor::driveQualityProperty, nullptr);
        EXPECT_EQ (stateOf (restored), bytesOfTree (expected));
    }
}
