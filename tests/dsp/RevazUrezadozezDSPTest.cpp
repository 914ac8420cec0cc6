// The drive selector: which network runs for which drive type, switching, pass-through and preparation.
#include "dsp/RevazUrezadozezDSP.h"
#include "support/AllocationTracker.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
    float curve (const char* documentText, float x)
    {
        auto model = RTNeural::json_parser::parseJson<float> (nlohmann::json::parse (documentText), false);
        return model->forward (&x);
    }

    juce::AudioBuffer<float> sweep (int channels, int length)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, std::sin ((float) i * 0.05f) * (1.0f + (float) c));
        return b;
    }

    void expectShapedBy (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, const char* document,
                         int channels)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (c, i), curve (document, in.getSample (c, i)), 1e-5f) << "channel " << c << " sample " << i;
    }
}

TEST (RevazUrezadozezDSPTest, EachDriveTypeRunsItsOwnNetwork)
{
    RevazUrezadozezDSP drive;
    juce::MidiBuffer midi;
    const std::pair<int, const char*> table[] {
        { 4, BinaryData::test1_json }, { 5, BinaryData::test2_json }, { 6, BinaryData::test3_json } };

    for (const auto& [driveType, document] : table)
    {
        const auto input = sweep (2, 128);
        auto buffer = input;
        drive.processBlock (buffer, midi, driveType);
        SCOPED_TRACE (driveType);
        expectShapedBy (buffer, input, document, 2);
    }
}

TEST (RevazUrezadozezDSPTest, SwitchingBetweenBlocksChangesTheCurveAtTheBoundary)
{
    RevazUrezadozezDSP drive;
    juce::MidiBuffer midi;
    const auto input = sweep (2, 64);
    auto first = input, second = input;

    drive.processBlock (first, midi, 4);
    drive.processBlock (second, midi, 6);

    expectShapedBy (first, input, BinaryData::test1_json, 2);
    expectShapedBy (second, input, BinaryData::test3_json, 2);
}

TEST (RevazUrezadozezDSPTest, OtherSelectorsPassTheBlockThrough)
{
    RevazUrezadozezDSP drive;
    juce::MidiBuffer midi;
    for (const int selector : { 0, 3, 7, -1 })
    {
        const auto input = sweep (2, 32);
        auto buffer = input;
        drive.processBlock (buffer, midi, selector);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << selector;
    }
}

TEST (RevazUrezadozezDSPTest, MonoBlockIsShapedByTheLeftNetworkOnly)
{
    RevazUrezadozezDSP drive;
    juce::MidiBuffer midi;
    const auto input = sweep (1, 100);
    auto buffer = input;
    drive.processBlock (buffer, midi, 5);
    expectShapedBy (buffer, input, BinaryData::test2_json, 1);
}

TEST (RevazUrezadozezDSPTest, IsRegisteredAsLocalOnlyAndPreparesItsSlots)
{
    RevazUrezadozezDSP drive;
    EXPECT_TRUE (drive.localEnabled);
    EXPECT_FALSE (drive.childrenEnabled);
    EXPECT_TRUE (drive.localFirst);

    drive.prepareToPlay ({ 96000.7, 2048, 2 });
    EXPECT_EQ (drive.sampleRate, 96000);
    EXPECT_EQ (drive.blockSize, 2048);

    // Larger than the slots' default: without preparing them, the first block would allocate on the audio thread.
    juce::AudioBuffer<float> block = sweep (2, 2048);
    juce::MidiBuffer midi;
    for (const int driveType : { 4, 5, 6 })
    {
        AllocationTracker tracker;
        drive.processBlock (block, midi, driveType);
        EXPECT_EQ (tracker.getHeapCalls(), 0) << driveType;
        EXPECT_EQ (drive.getSlot (driveType)->blockSize, 2048);
    }
}
