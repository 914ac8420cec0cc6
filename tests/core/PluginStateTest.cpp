// The plug-in's saved state: its layout and byte form, restoring it, and refusing blocks that are not a state.
#include "core/ParameterIds.h"
#include "core/PluginProcessor.h"
#include "core/StateReader.h"
#include "presets/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using PresetTestSupport::PresetFixture;

namespace
{
    // An encoder written from the format's description (not JUCE's writer), to pin the exact bytes.
    struct ByteForm
    {
        // Grows in the order of the calls. Each method returns the object itself, so a chain of
        // calls reads in the same order as the bytes.
        juce::MemoryBlock bytes;

        // The terminating zero is written too and is what ends the text; no length goes before it.
        ByteForm& text (const char* s) { bytes.append (s, std::strlen (s) + 1); return *this; }

        // Writes the number of bytes that follow, then the value with its lowest byte first. 6
        // becomes 01 06, 300 becomes 02 2C 01, and 0 is the single byte 00 because the loop never
        // runs. n must not be negative, as no sign is encoded.
        ByteForm& count (int n)
        {
            juce::uint8 encoded[5] {};
            int length = 0;
            for (auto v = (juce::uint32) n; v != 0; v >>= 8)
                encoded[1 + length++] = (juce::uint8) (v & 0xff);
            encoded[0] = (juce::uint8) length;
            bytes.append (encoded, (size_t) length + 1);
            return *this;
        }

        // The size written first counts the tag as well as the payload: 9 for a double, 1 for a
        // bool. The payload may be null only when size is 0.
        ByteForm& tagged (juce::uint8 tag, const void* payload, size_t size)
        {
            count ((int) size + 1);
            bytes.append (&tag, 1);
            bytes.append (payload, size);
            return *this;
        }

        // The zero at the end belongs to the payload, so "Default" takes 8 bytes and, with its
        // tag, is stored with a size of 9.
        ByteForm& textValue (const char* s) { return tagged (5, s, std::strlen (s) + 1); }
        // The tag alone carries the value, so no payload follows.
        ByteForm& boolValue (bool b) { return tagged (b ? 2 : 3, nullptr, 0); }

        // Copies the bits out and shifts them into place, so the lowest byte comes first whatever
        // the machine's own byte order. 1.0 becomes six zero bytes, then F0 3F.
        ByteForm& doubleValue (double d)
        {
            juce::uint8 little[8];
            juce::uint64 bits;
            std::memcpy (&bits, &d, 8);
            for (int i = 0; i < 8; ++i)
                little[i] = (juce::uint8) (bits >> (8 * i));
            return tagged (4, little, 8);
        }
    };

    struct StateTest : public PresetFixture
    {
        // Builds a well-formed state that holds every parameter at its default except one. The
        // value is written to a copy of the tree and not through the parameter, so nothing clamps
        // it and out-of-range numbers or NaN can be stored. The id must be an existing one, or
        // there is no child to write to.
        static juce::MemoryBlock stateWith (const juce::String& id, double value)
        {
            RavazazidAudioProcessor source;
            auto state = source.getValueTreeState().state.createCopy();
            state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);

            juce::MemoryBlock block;
            juce::MemoryOutputStream stream (block, false);
            state.writeToStream (stream);
            // The stream over-allocates while it writes, and the flush trims the block to the
            // bytes really written. Without it the returned state could have spare bytes at its
            // end.
            stream.flush();
            return block;
        }

        // This order decides which index in allValues belongs to which parameter. It is not the
        // order of the children in a saved state, which are sorted by ID.
        static const std::vector<juce::String>& parameterIds()
        {
            static const std::vector<juce::String> ids { ParameterIds::highBand, ParameterIds::lowBand,
                                                         ParameterIds::preDrive, ParameterIds::postGain,
                                                         ParameterIds::driveType, ParameterIds::power };
            return ids;
        }

        static std::vector<float> allValues (RavazazidAudioProcessor& p)
        {
            std::vector<float> values;
            for (const auto& id : parameterIds())
                values.push_back (valueOf (p, id));
            return values;
        }
    };
}

TEST_F (StateTest, FreshStateInFullAndItsByteForm)
{
    RavazazidAudioProcessor p;
    const auto& state = p.getValueTreeState().state;

    EXPECT_EQ (state.getType().toString(), "Dirazozu2");
    // Fatal, as the two names are then read by index. Their order matters because properties are
    // written in the order the tree holds them.
    ASSERT_EQ (state.getNumProperties(), 2);
    EXPECT_EQ (state.getPropertyName (0).toString(), "Current_Selected_Preset");
    EXPECT_EQ (state.getPropertyName (1).toString(), "Preset_Has_Been_Modified");

    // Children in code-point order of their IDs, each with "id" then "value" in real units.
    struct Row { const char* id; double value; };
    const Row fresh[] { { "drivetype", 4 }, { "highband", 0 }, { "lowband", 0 },
                        { "postgain", 0 }, { "poweR power", 1 }, { "predrive", -36 } };

    ByteForm expected;
    // A tree is written as its type, the number of properties, each name with its value, and then
    // the number of children, followed by the children in the same form.
    expected.text ("Dirazozu2").count (2)
        .text ("Current_Selected_Preset").textValue ("Default")
        .text ("Preset_Has_Been_Modified").boolValue (false)
        .count (6);

    // The closing zero is the child count of the PARAM tree itself. It must be written even though
    // these trees have no children.
    for (const auto& row : fresh)
        expected.text ("PARAM").count (2).text ("id").textValue (row.id).text ("value").doubleValue (row.value).count (0);

    // Compares the whole block, so extra bytes at the end would fail as well.
    EXPECT_EQ (stateOf (p), expected.bytes);
}

TEST_F (StateTest, SavedInOneProcessorRestoredInAnother)
{
    RavazazidAudioProcessor source;
    // Four of the six parameters move away from their defaults, so a restore that did nothing
    // could not pass.
    setValue (source, ParameterIds::highBand, 4.5f);
    setValue (source, ParameterIds::preDrive, -12.0f);
    setValue (source, ParameterIds::driveType, 6.0f);
    setValue (source, ParameterIds::power, 0.0f);
    source.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Warm", nullptr);

    const auto saved = stateOf (source);

    RavazazidAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (allValues (restored), allValues (source));
    EXPECT_EQ (restored.getValueTreeState().state["Current_Selected_Preset"].toString(), "Warm");
    // The restore moves parameters too, yet it must not be mistaken for an edit that marks the
    // preset as modified.
    EXPECT_FALSE ((bool) restored.getValueTreeState().state["Preset_Has_Been_Modified"]);
    // Saving again gives the same bytes, so repeated save and load cycles do not drift.
    EXPECT_EQ (stateOf (restored), saved);
}

TEST_F (StateTest, RestoringSetsEachParameterFromItsChildAndSnapsItToTheRange)
{
    // stored is what the block contains, expected what the parameter shows after the restore.
    struct Case { const char* id; double stored; float expected; };
    const Case cases[] {
        { "predrive", -20.0, -20.0f },
        { "drivetype", 5.4, 5.0f },   // the parameter's interval is 1
        { "postgain", 100.0, 24.0f }, // clamped to the range
        { "highband", -7.25, -7.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        RavazazidAudioProcessor p;
        setValue (p, ParameterIds::lowBand, 3.0f); // a value of this instance that the restore must not touch
        const auto before = allValues (p);
        const auto block = stateWith (c.id, c.stored);

        p.setStateInformation (block.getData(), (int) block.getSize());

        const auto after = allValues (p);
        for (size_t i = 0; i < after.size(); ++i)
        {
            const auto& id = parameterIds()[i];
            // The block has a child for all six parameters, so the low band goes from 3 back to
            // the stored default of 0. The remaining ones were at their defaults before and are
            // stored with them, so they keep the values in before.
            const auto expected = id == c.id ? c.expected : (id == ParameterIds::lowBand ? 0.0f : before[i]);
            EXPECT_FLOAT_EQ (after[i], expected) << id;
        }
    }
}

TEST_F (StateTest, ATreeWithoutParameterChildrenKeepsTheValuesAndTakesItsRootProperties)
{
    RavazazidAudioProcessor p;
    setValue (p, ParameterIds::postGain, 6.0f);
    const auto before = allValues (p);

    // Neither the root type nor the properties match the plug-in's own state, apart from the
    // preset name. The tree is still well formed, so it is accepted.
    juce::ValueTree other ("SomethingElse");
    other.setProperty ("Current_Selected_Preset", "Elsewhere", nullptr);
    other.setProperty ("unrelated", 3, nullptr);
    juce::MemoryBlock block;
    {
        // The inner scope destroys the stream before block is used, which flushes it and trims the
        // block to its final size.
        juce::MemoryOutputStream stream (block, false);
        other.writeToStream (stream);
    }

    p.setStateInformation (block.getData(), (int) block.getSize());

    const auto& state = p.getValueTreeState().state;
    EXPECT_EQ (state.getType().toString(), "SomethingElse");
    EXPECT_EQ (state["Current_Selected_Preset"].toString(), "Elsewhere");
    // The incoming root replaces the old one whole: a property it lacks disappears instead of
    // keeping its earlier value.
    EXPECT_FALSE (state.hasProperty ("Preset_Has_Been_Modified"));
    EXPECT_EQ (allValues (p), before);

    // Each parameter gets a child of its own again, holding its current value.
    ASSERT_EQ (state.getNumChildren(), 6);
    // Post gain was set to 6 beforehand, so this also shows that the new children take the current
    // values and not the defaults.
    for (const auto& id : parameterIds())
        EXPECT_FLOAT_EQ ((float) state.getChildWithProperty ("id", id)["value"], valueOf (p, id)) << id;
}

TEST_F (StateTest, DamagedBlocksChangeNothing)
{
    RavazazidAudioProcessor p;
    // Moves a parameter and the preset name off their defaults, so a block that resets the
    // processor is noticed too.
    setValue (p, ParameterIds::preDrive, -10.0f);
    p.getValueTreeState().state.setProperty ("Current_Selected_Preset", "Kept", nullptr);
    const auto before = stateOf (p);
    const auto valuesBefore = allValues (p);

    auto truncated = before;
    // The last child ends with the 8 bytes of its double and a zero child count. Cutting 9 bytes
    // therefore stops right after the value's tag, with everything before it intact.
    truncated.setSize (before.getSize() - 9);
    auto extended = before;
    extended.append ("\x01", 1);

    // The fixed seed makes the same bytes in every run, so a failure can be repeated.
    juce::Random random (20261213);
    juce::MemoryBlock garbage (300);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    garbage[0] = 'G'; // a non-empty first text, which JUCE's reader would turn into a partial tree

    // Well-formed, but with a value that would slip through the parameters' clamping as NaN.
    const auto notANumber = stateWith (ParameterIds::preDrive, std::numeric_limits<double>::quiet_NaN());
    auto notANumberAsText = stateWith (ParameterIds::postGain, 0.0);
    {
        // The tree is read into memory of its own first, because the stream below then overwrites
        // the same block. The text becomes NaN only once it is converted to a number, so a check
        // that looks at stored doubles alone would miss it.
        auto tree = juce::ValueTree::readFromData (notANumberAsText.getData(), notANumberAsText.getSize());
        tree.getChildWithProperty ("id", ParameterIds::postGain).setProperty ("value", "nan", nullptr);
        juce::MemoryOutputStream stream (notANumberAsText, false);
        tree.writeToStream (stream);
    }

    // Tiny blocks that announce far more entries than their bytes could hold. They have to be
    // refused on the count itself, before anything loops over it or allocates for it.
    juce::MemoryBlock hangs, hugeAllocation, unboundedGrowth;
    hangs.loadFromHexString ("504152414d530004ffffff7f");
    hugeAllocation.loadFromHexString ("504152414d53000004000000404100000000");
    unboundedGrowth.loadFromHexString ("504152414d530001016c6973740001050704ffffff7f");

    // data points into the blocks declared above, so those must stay alive and unchanged while the
    // table is in use.
    struct Case { const char* what; const void* data; int size; };
    const Case cases[] {
        { "null pointer", nullptr, 0 },
        { "null pointer with a size", nullptr, 64 },
        { "empty block", before.getData(), 0 },
        { "negative size", before.getData(), -5 },
        { "random bytes", garbage.getData(), (int) garbage.getSize() },
        { "truncated state", truncated.getData(), (int) truncated.getSize() },
        { "state with a byte after it", extended.getData(), (int) extended.getSize() },
        { "huge property count", hangs.getData(), (int) hangs.getSize() },
        { "huge child count", hugeAllocation.getData(), (int) hugeAllocation.getSize() },
        { "huge array count", unboundedGrowth.getData(), (int) unboundedGrowth.getSize() },
        { "a value that is not a number", notANumber.getData(), (int) notANumber.getSize() },
        { "a value that is the text nan", notANumberAsText.getData(), (int) notANumberAsText.getSize() },
    };

    // All cases run on the same processor; since none may change it, each starts from the state in
    // before.
    for (const auto& c : cases)
    {
        p.setStateInformation (c.data, c.size);
        // The saved bytes cover the tree's properties and the next line covers the live
        // parameters, so a half-applied block shows up in either place.
        EXPECT_EQ (stateOf (p), before) << c.what;
        EXPECT_EQ (allValues (p), valuesBefore) << c.what;
    }
}

TEST_F (StateTest, ParameterMovesReachTheTreeLaterButASaveTakesThemAtOnce)
{
    RavazazidAudioProcessor p;
    const auto postGainIn = [] (const juce::ValueTree& tree)
    {
        return (float) tree.getChildWithProperty ("id", ParameterIds::postGain)["value"];
    };
    const auto savedPostGain = [&]
    {
        const auto block = stateOf (p);
        return postGainIn (juce::ValueTree::readFromData (block.getData(), block.getSize()));
    };
    // A reference to the live tree and not a copy, so later reads through it see what the timer
    // has written in the meantime.
    const auto& liveTree = p.getValueTreeState().state;

    setValue (p, ParameterIds::postGain, 6.0f);
    EXPECT_FLOAT_EQ (postGainIn (liveTree), 0.0f) << "the tree copies parameter values later, on the message thread";
    EXPECT_FLOAT_EQ (savedPostGain(), 6.0f) << "a host saving right after automation gets the current value";
    EXPECT_FLOAT_EQ (postGainIn (liveTree), 0.0f) << "saving leaves the live tree (and its listeners) alone";

    // The parameter tree's timer runs at least every half second.
    PresetTestSupport::pumpMessages (1000);
    // Pumping for 1000 ms gives the timer at least one full period, after which the live tree and
    // the saved state agree.
    EXPECT_FLOAT_EQ (postGainIn (liveTree), 6.0f);
    EXPECT_FLOAT_EQ (savedPostGain(), 6.0f);
}

TEST_F (StateTest, SavesFromAnotherThreadWhileTheMessageThreadWritesTheTree)
{
    // LV2 hosts save from a thread of their own while the plug-in's message thread writes the tree: parameter
    // values on its timer, the preset name and flag from the selector. Every block saved meanwhile must be whole.
    RavazazidAudioProcessor p;
    auto& parameters = p.getValueTreeState();
    auto& presets = p.getPresetManager();
    const juce::StringArray names { "Verse", "Chorus", "Bridge" };

    // Shared between the two threads, hence atomic. The host thread just counts broken blocks, and
    // the main thread judges the count after the join.
    std::atomic<bool> saving { true };
    std::atomic<int> saves { 0 }, brokenSaves { 0 };
    std::thread host ([&]
    {
        while (saving)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            // Read back with the plug-in's own reader, which refuses a damaged block, so a torn
            // save turns up as an invalid tree.
            const auto tree = StateReader::read (block.getData(), block.getSize());
            const auto name = tree[presets.currentPresetProperty].toString();

            // A whole save has all six parameter children and one of the names this test writes.
            // "Default" is allowed because the first saves can happen before the first change.
            if (! tree.isValid() || tree.getNumChildren() != (int) parameterIds().size()
                || ! (names.contains (name) || name == "Default"))
                ++brokenSaves;

            // Counted after the checks, so the total covers blocks that were fully examined.
            ++saves;
        }
    });

    // Runs for at least 3000 changes and goes on until 100 saves have been checked, so a host
    // thread that starts late still overlaps with the writes.
    for (int change = 0; change < 3000 || saves < 100; ++change)
    {
        parameters.state.setProperty (presets.currentPresetProperty, names[change % names.size()], nullptr);
        parameters.state.setProperty (presets.presetModifiedProperty, change % 2 == 0, nullptr);
        // Six parameters against seven values: the two cycles share no factor, so every pairing
        // comes up within 42 changes and the tree keeps being rewritten.
        setValue (p, parameterIds()[(size_t) change % parameterIds().size()], (float) (change % 7));
        parameters.copyState(); // what the message thread's timer does: parameter values into the live tree
    }

    // Must come before the join, as the host thread leaves its loop only when it sees this flag
    // cleared.
    saving = false;
    host.join();
    EXPECT_EQ (brokenSaves, 0) << "of " << saves << " saves";
}
