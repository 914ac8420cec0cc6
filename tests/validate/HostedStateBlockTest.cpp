// The plug-in's block found inside the states JUCE's hosting gives for the built bundles, replaced without moving
// any other byte, and host states laid out otherwise refused.
#include "BuildPaths.h"
#include "core/PluginProcessor.h"
#include "validate/HostedPlugin.h"
#include "validate/HostedStateBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
    using Format = HostedStateBlock::Format;

    // Serves both sides of the comparison: from a processor made here it gives the plug-in's own
    // block, from a hosted instance the host's state wrapped around such a block.
    juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::String textOf (const juce::MemoryBlock& block) { return block.toString(); }

    // The text's bytes without a terminating zero, unlike withVST3Text, which must keep one.
    juce::MemoryBlock blockOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

    // A VST3 host state is copyXmlToBinary's block: 8 header bytes, the text, a zero. Changes the text and keeps
    // the header's length true, so that only what was changed in the text can be the reason for a refusal.
    juce::MemoryBlock withVST3Text (const juce::MemoryBlock& hostState, const std::function<juce::String (juce::String)>& change)
    {
        // Skips the header and reads up to the terminating zero, so the state passed in must still
        // have it.
        const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (hostState.getData()) + 8));
        juce::MemoryBlock result (hostState.getData(), 8);
        const auto changed = change (text);
        result.append (changed.toRawUTF8(), changed.getNumBytesAsUTF8() + 1);
        // The size less 8 header bytes and the closing zero: 100 bytes of text make a block of
        // 109, and 109 - 9 is 100. The number is stored little-endian on any machine.
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (result.getSize() - 9));
        // Overwrites header bytes 4 to 7 only; the first four stay as the host wrote them.
        result.copyFrom (&length, 4, sizeof (length));
        return result;
    }

    // One way to spoil a good host state, with the words that name it in a failure.
    struct Refusal
    {
        const char* what;
        std::function<juce::MemoryBlock (const juce::MemoryBlock&)> mangle;
    };

    // The part from the first start marker through the next end marker, both included.
    juce::String between (const juce::String& text, const juce::String& start, const juce::String& end)
    {
        return text.fromFirstOccurrenceOf (start, true, false).upToFirstOccurrenceOf (end, true, false);
    }

    // Only the tail of the property's address, enough to find it in the LV2 text.
    const juce::String statePredicate = "#state>";

    struct HostedFormat
    {
        const char* name;
        const char* bundle;
        Format format;
        std::vector<Refusal> refusals;
    };

    // Named in test listings by format alone.
    void PrintTo (const HostedFormat& format, std::ostream* stream) { *stream << format.name; }

    // The suite's parameters: each format with its bundle and the spoiled states it must refuse.
    // Each entry alters one thing, so a refusal points to one rule.
    std::vector<HostedFormat> formats()
    {
        const std::function<juce::MemoryBlock (const juce::MemoryBlock&)> nothing = [] (const auto&) { return juce::MemoryBlock(); };

        return {
            { "VST3", DIRAZOZU2_VST3_BUNDLE, Format::vst3, {
                { "no bytes", nothing },
                { "the closing zero missing", [] (const auto& state) { return juce::MemoryBlock (state.getData(), state.getSize() - 1); } },
                { "another header number", [] (const auto& state)
                  {
                      auto copy = state;
                      // Flipping the lowest bit gives a different byte whatever was there.
                      copy[0] = (char) (copy[0] ^ 1);
                      return copy;
                  } },
                { "the component element twice", [] (const auto& state)
                  {
                      return withVST3Text (state, [] (juce::String text)
                      {
                          // Tags included, so the doubled text is still well-formed and only the
                          // repetition is wrong.
                          const auto element = between (text, "<IComponent>", "</IComponent>");
                          return text.replace (element, element + element);
                      });
                  } },
                { "a character outside JUCE's base 64", [] (const auto& state)
                  {
                      return withVST3Text (state, [] (juce::String text) { return text.replace ("<IComponent>", "<IComponent>!"); });
                  } },
            } },
            { "LV2", DIRAZOZU2_LV2_BUNDLE, Format::lv2, {
                { "no bytes", nothing },
                { "the property under another name", [] (const auto& state)
                  {
                      return blockOf (textOf (state).replace (statePredicate, "#stat>"));
                  } },
                { "the property twice", [] (const auto& state)
                  {
                      // Finds the whole property name by going back from its tail to the nearest
                      // "<". The text then has the name, a short value and a semicolon, followed
                      // by the name again with its original value.
                      const auto text = textOf (state);
                      const auto property = text.upToFirstOccurrenceOf (statePredicate, true, false)
                                                .fromLastOccurrenceOf ("<", true, false);
                      return blockOf (text.replace (property, property + " \"AAAA\"^^xsd:base64Binary ;\n" + property));
                  } },
                { "an unquoted value", [] (const auto& state)
                  {
                      return blockOf (textOf (state).replace ("\"\"\"", ""));
                  } },
                { "another type", [] (const auto& state)
                  {
                      return blockOf (textOf (state).replace ("^^xsd:base64Binary", "^^xsd:string"));
                  } },
                { "a character outside base 64", [] (const auto& state)
                  {
                      const auto text = textOf (state);
                      // Limits the change to the value, so line ends elsewhere in the text stay as
                      // they are. The value must contain a newline, or nothing would change and
                      // the test would stop at its ASSERT_NE.
                      const auto value = between (text, statePredicate, "\"\"\"^^");
                      return blockOf (text.replace (value, value.replace ("\n", "!\n")));
                  } },
            } },
        };
    }

    // Built anew for each test and format, so no test sees settings another has left in the
    // instance.
    struct HostedStateBlockTest : ::testing::TestWithParam<HostedFormat>
    {
        void SetUp() override
        {
            // An empty string means the bundle loaded. A fatal failure in SetUp keeps the test
            // body from running, so the tests use instance without checking it.
            ASSERT_EQ (plugin.load(), juce::String());
            juce::String error;
            instance = plugin.createInstance (48000.0, 256, error);
            ASSERT_NE (instance, nullptr) << error;
        }

        std::optional<HostedStateBlock> find (const juce::MemoryBlock& hostState, juce::String& error) const
        {
            return HostedStateBlock::find (GetParam().format, hostState, instance->getPluginDescription().fileOrIdentifier, error);
        }

        // Declared before instance and so destroyed after it, which keeps the loaded plug-in until
        // its instance is gone.
        HostedPlugin plugin { juce::File (GetParam().bundle) };
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
}

// Checks both directions: the extracted block equals what the processor itself saves, and putting
// the same block back rebuilds the host state exactly.
TEST_P (HostedStateBlockTest, FindsTheBlockThePluginWroteAndPutsItBackByteForByte)
{
    // A fresh instance holds the defaults, as a processor made here does.
    RavazazidAudioProcessor reference;
    const auto hostState = stateOf (*instance);
    juce::String error;
    const auto found = find (hostState, error);
    ASSERT_TRUE (found.has_value()) << error;

    EXPECT_EQ (found->getPluginState(), stateOf (reference));
    EXPECT_EQ (found->withPluginState (found->getPluginState()), hostState);
}

// Swaps in a block with other settings, checks the new host state as bytes, then loads it into the
// instance and checks what the plug-in made of it.
TEST_P (HostedStateBlockTest, AReplacedBlockReachesThePluginAndNothingElseChanges)
{
    // Other settings, in the plug-in's own form, for the host to hand over in place of the current ones.
    // Values on their steps, so that a switch reads the same on both sides.
    RavazazidAudioProcessor reference;
    // A fixed seed, so each run tries the same settings.
    juce::Random random (3);
    // Converting to the parameter's units and back snaps the value to a step: in a range of 0 to 2
    // with step 1, 0.4 becomes 0.8, then 1, then 0.5.
    for (auto* parameter : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (random.nextFloat())));
    const auto replacement = stateOf (reference);

    const auto hostState = stateOf (*instance);
    juce::String error;
    const auto found = find (hostState, error);
    ASSERT_TRUE (found.has_value()) << error;
    // With equal blocks the checks below would pass even if nothing had been replaced.
    ASSERT_NE (found->getPluginState(), replacement);

    const auto replaced = found->withPluginState (replacement);
    const auto foundAgain = find (replaced, error);
    ASSERT_TRUE (foundAgain.has_value()) << error;
    EXPECT_EQ (foundAgain->getPluginState(), replacement);
    // Putting the first block back must restore the original state, which shows that the bytes
    // around it survived the swap.
    EXPECT_EQ (foundAgain->withPluginState (found->getPluginState()), hostState);

    // The plug-in takes the block through every layer: it then saves exactly that block, and, for the VST3, its
    // parameters as the host sees them are the replacement's. An LV2 host shows its own control ports, which the
    // swapped block did not touch (and which, not having moved, do not overrule the block).
    instance->setStateInformation (replaced.getData(), (int) replaced.getSize());
    // A block of audio runs between loading and saving, so a value that is applied only during
    // processing and overrules the loaded block would show in the saved state.
    instance->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    juce::MidiBuffer midi;
    instance->processBlock (silence, midi);
    instance->releaseResources();
    const auto held = find (stateOf (*instance), error);
    ASSERT_TRUE (held.has_value()) << error;
    EXPECT_EQ (held->getPluginState(), replacement);

    for (auto* ours : reference.getParameters())
    {
        if (GetParam().format == Format::lv2)
            break;
        const auto name = ours->getName (100);
        const auto& hosted = instance->getParameters();
        // Matched by name, so neither the order of the host's list nor extra parameters in it
        // matter.
        const auto theirs = std::find_if (hosted.begin(), hosted.end(), [&name] (auto* p) { return p->getName (100) == name; });
        ASSERT_NE (theirs, hosted.end()) << name;
        // Both values are normalised to 0 to 1, so one tolerance suits parameters of any range.
        EXPECT_NEAR ((*theirs)->getValue(), ours->getValue(), 1.0e-3f) << name;
    }
}

// Runs each spoiled state of the format through find, which must return nothing and give a reason.
TEST_P (HostedStateBlockTest, RefusesHostStatesNotLaidOutAsJuceWritesThem)
{
    const auto hostState = stateOf (*instance);
    juce::String error;
    // The untouched state must be accepted first, or the refusals below would prove nothing.
    ASSERT_TRUE (find (hostState, error).has_value()) << error;

    for (const auto& refusal : GetParam().refusals)
    {
        const auto mangled = refusal.mangle (hostState);
        // Catches a text replacement that matched nothing and so left the state intact.
        ASSERT_NE (mangled, hostState) << refusal.what;
        // Cleared so that the message checked below can only come from this call.
        error.clear();
        EXPECT_FALSE (find (mangled, error).has_value()) << refusal.what;
        EXPECT_TRUE (error.isNotEmpty()) << refusal.what;
    }
}

// The format's name ends each test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P (BuiltFormats, HostedStateBlockTest, ::testing::ValuesIn (formats()),
                          [] (const auto& info) { return std::string (info.param.name); });
