// The quality switched as a host switches it: on the plug-in's own bytes, on hosted instances of the built bundles,
// and against an instance that ignores what it is given.
#include "BuildPaths.h"
#include "core/PluginProcessor.h"
#include "validate/HostedPlugin.h"
#include "validate/HostedStateBlock.h"
#include "validate/HostedStateQuality.h"

#include <gtest/gtest.h>

using Quality = HostedStateQuality::Quality;

namespace
{
    // Returns a copy of what the processor would hand a host to save. Comparing two of these
    // blocks with == covers their size and every byte, which the exact-state checks below rely on.
    juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Writes the tree in JUCE's binary form, the one ValueTree::readFromData reads back, so a test
    // can edit a state as a tree and turn it into a block again.
    juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    // The byte count leaves out the terminating null, so the block holds the characters alone.
    juce::MemoryBlock textBlock (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // Every parameter but the LV2's quality control, which the quality is switched with.
    void setParameters (juce::AudioProcessor& processor, int seed)
    {
        // The same seed gives the same run of values, so two processors that list the same
        // parameters in the same order end up with equal settings. A skipped quality control draws
        // no value from the run.
        juce::Random random (seed);
        for (auto* parameter : processor.getParameters())
            if (! HostedStateQuality::isQualityControl (*parameter))
                parameter->setValueNotifyingHost (random.nextFloat());
    }

    // Takes the instance through a full prepare, process and release cycle. Hosted formats can
    // hand parameter changes over with the next audio block, so one block has to run before a
    // state or latency is judged.
    void prepareAndRunOneBlock (juce::AudioPluginInstance& instance)
    {
        instance.setRateAndBufferSizeDetails (48000.0, 256);
        instance.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> silence (2, 256);
        // AudioBuffer leaves new samples undefined, so they are cleared before use.
        silence.clear();
        juce::MidiBuffer midi;
        instance.processBlock (silence, midi);
        instance.releaseResources();
    }

    // Stands for a hosted plug-in whose state is the given VST3 host block; it keeps what it is given only when
    // told to, as a plug-in that ignored its state would not.
    class RecordedInstance : public juce::AudioPluginInstance
    {
    public:
        RecordedInstance (juce::MemoryBlock hostState, bool takesState)
            : state (std::move (hostState)), keepsWhatItIsGiven (takesState) {}

        // The format name agrees with the state held, which the test takes from an instance of the
        // VST3 bundle.
        void fillInPluginDescription (juce::PluginDescription& description) const override
        {
            description.name = "recorded";
            description.pluginFormatName = "VST3";
        }

        void getStateInformation (juce::MemoryBlock& destData) override { destData = state; }
        // Replaces the whole state or drops the data. The call has no result, so a caller learns
        // that nothing was kept only by reading the state back.
        void setStateInformation (const void* data, int size) override
        {
            if (keepsWhatItIsGiven)
                state = juce::MemoryBlock (data, (size_t) size);
        }

        const juce::String getName() const override { return "recorded"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}

    private:
        juce::MemoryBlock state;
        const bool keepsWhatItIsGiven;
    };

    // The name is more than a label: the switching test compares it with "LV2" to choose the host
    // block format, and it also becomes the last part of each test's name.
    struct HostedBundle
    {
        const char* name;
        const char* path;
    };

    // Named in test listings by format alone.
    void PrintTo (const HostedBundle& bundle, std::ostream* stream) { *stream << bundle.name; }

    const HostedBundle bundles[] { { "VST3", DIRAZOZU2_VST3_BUNDLE }, { "LV2", DIRAZOZU2_LV2_BUNDLE } };

    struct HostedStateQualityTest : ::testing::TestWithParam<HostedBundle> {};
}

// Saves the state of two processors that differ only in drive quality, then requires withQuality
// to turn either state into the other's exact bytes.
TEST (HostedStateQuality, ChangesTheOwnStateExactlyAsThePluginItselfDoes)
{
    for (const auto seed : { 0, 1, 2 })
    {
        SCOPED_TRACE ("settings " + std::to_string (seed));
        RavazazidAudioProcessor standard, high;
        high.setDriveQuality (Quality::high);
        // Seed 0 keeps the defaults.
        if (seed > 0)
            for (auto* processor : { &standard, &high })
                setParameters (*processor, seed);

        const auto standardState = stateOf (standard);
        const auto highState = stateOf (high);
        // If the two states were equal, the byte comparisons below would pass for a change that
        // did nothing.
        ASSERT_NE (standardState, highState);

        // Two cases switch the quality and two ask for the one already there, which must give back
        // the same bytes. The array holds references, so both states have to outlive it.
        const struct { const juce::MemoryBlock& from; Quality to; const juce::MemoryBlock& expected; } cases[] {
            { standardState, Quality::high, highState },
            { highState, Quality::standard, standardState },
            { standardState, Quality::standard, standardState },
            { highState, Quality::high, highState },
        };

        for (const auto& change : cases)
        {
            const auto changed = HostedStateQuality::withQuality (change.from, change.to);
            // Has to be fatal, because the next lines dereference the optional.
            ASSERT_TRUE (changed.has_value());
            EXPECT_EQ (*changed, change.expected) << "to " << HostedStateQuality::getName (change.to);
            EXPECT_EQ (HostedStateQuality::readQuality (*changed), change.to);
        }
    }
}

// Builds blocks from one real state and checks both how they read and whether they can be changed.
TEST (HostedStateQuality, ReadsHighOnlyFromTheTextThePluginAcceptsAndRefusesWhatIsNoTree)
{
    RavazazidAudioProcessor processor;
    const auto state = stateOf (processor);
    const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    ASSERT_TRUE (tree.isValid());

    const auto withProperty = [&tree] (const juce::var& value)
    {
        // A plain copy of a ValueTree shares its data. Without createCopy, the "High" case would
        // write into the tree itself, and the "no property" case after it would then read as high.
        auto copy = tree.createCopy();
        copy.setProperty (RavazazidAudioProcessor::driveQualityProperty, value, nullptr);
        return bytesOf (copy);
    };

    auto cutShort = bytesOf (tree);
    // Shrinking keeps the leading bytes, so just the last one is lost.
    cutShort.setSize (cutShort.getSize() - 1);

    // There are three outcomes: the exact text gives high, a readable tree with any other value or
    // none gives standard, and a block that is not a whole tree gives no value at all.
    const struct { const char* what; juce::MemoryBlock block; std::optional<Quality> expected; } cases[] {
        { "the text High", withProperty (RavazazidAudioProcessor::driveQualityHigh), Quality::high },
        { "no property", bytesOf (tree), Quality::standard },
        { "high in lower case", withProperty ("high"), Quality::standard },
        { "a number", withProperty (1), Quality::standard },
        { "a tree cut short", cutShort, std::nullopt },
        { "no bytes", {}, std::nullopt },
        { "text", textBlock ("<DirazozU2 driveQuality=\"High\"/>"), std::nullopt },
    };

    for (const auto& readCase : cases)
    {
        EXPECT_EQ (HostedStateQuality::readQuality (readCase.block), readCase.expected) << readCase.what;
        // What cannot be read cannot be changed either.
        EXPECT_EQ (HostedStateQuality::withQuality (readCase.block, Quality::high).has_value(), readCase.expected.has_value())
            << readCase.what;
    }
}

TEST (HostedStateQuality, FailsWhenTheInstanceDoesNotKeepTheStateItIsGiven)
{
    // A real VST3 host state, so the layers around the plug-in's block are JUCE's own.
    HostedPlugin plugin { juce::File (DIRAZOZU2_VST3_BUNDLE) };
    // load returns its error as text, so an empty string means success. apply follows the same
    // convention.
    ASSERT_EQ (plugin.load(), juce::String());
    juce::String error;
    auto instance = plugin.createInstance (48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    const auto hostState = stateOf (*instance);

    for (const auto takesState : { true, false })
    {
        // The constructor takes its own copy of the block, so the second round starts from the
        // original state even though the first has replaced its own.
        RecordedInstance recorded (hostState, takesState);
        const auto outcome = HostedStateQuality::apply (recorded, Quality::high);
        // With takesState true the outcome is empty and the state reads high. With false there
        // must be an error text, and the state still reads standard, as it was recorded.
        EXPECT_EQ (outcome.isEmpty(), takesState) << outcome;
        EXPECT_EQ (HostedStateQuality::read (recorded, error), takesState ? Quality::high : Quality::standard) << error;
    }
}

// Predicts the full host state for each quality from the first snapshot and compares it with what
// the instance returns after apply.
TEST_P (HostedStateQualityTest, SwitchesAHostedInstanceWithItsLatencyAndNoOtherByteOfItsState)
{
    HostedPlugin plugin { juce::File (GetParam().path) };
    ASSERT_EQ (plugin.load(), juce::String());
    juce::String error;
    auto instance = plugin.createInstance (48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;

    // Settings away from the defaults, so that a state reset to them could not pass for the one handed back.
    setParameters (*instance, 5);
    // Comes before the snapshot, so that the random settings have reached the plug-in by the time
    // its state is taken.
    prepareAndRunOneBlock (*instance);
    const auto before = stateOf (*instance);
    // This block, found in the first snapshot, is the template for both rounds. Only the plug-in's
    // own part and the LV2 control are replaced in it, so a change to any other byte shows up as a
    // difference.
    const auto found = HostedStateBlock::find (juce::String (GetParam().name) == "LV2" ? HostedStateBlock::Format::lv2
                                                                                       : HostedStateBlock::Format::vst3,
                                               before, instance->getPluginDescription().fileOrIdentifier, error);
    ASSERT_TRUE (found.has_value()) << error;

    // High comes first so that the first round is a real switch. Standard comes last and returns
    // the instance to its starting quality, which the final comparison needs.
    for (const auto quality : { Quality::high, Quality::standard })
    {
        SCOPED_TRACE (HostedStateQuality::getName (quality).toStdString());
        ASSERT_EQ (HostedStateQuality::apply (*instance, quality), juce::String());
        EXPECT_EQ (HostedStateQuality::read (*instance, error), quality) << error;

        const auto expected = HostedStateQuality::withQuality (found->getPluginState(), quality);
        ASSERT_TRUE (expected.has_value());
        auto expectedHostState = found->withPluginState (*expected);
        // The LV2's host state also holds the quality in the control port of that name.
        if (juce::String (GetParam().name) == "LV2")
            expectedHostState = HostedStateBlock::withLV2ControlValue (expectedHostState, "quality",
                                                                       quality == Quality::high ? 1.0f : 0.0f).value_or (juce::MemoryBlock());
        // If the LV2 control could not be set, the expected block is empty by now and this
        // comparison fails.
        EXPECT_EQ (stateOf (*instance), expectedHostState);

        // The latency is read once the instance has been prepared and run again in the new
        // quality.
        prepareAndRunOneBlock (*instance);
        EXPECT_EQ (instance->getLatencySamples(), quality == Quality::high ? DriveOversampler::latencySamples : 0);
    }

    // After switching there and back, the whole state must match the first snapshot, including the
    // settings drawn from seed 5.
    EXPECT_EQ (stateOf (*instance), before);
}

TEST_P (HostedStateQualityTest, HostedPluginMakesEveryInstanceInTheQualityAskedFor)
{
    for (const auto quality : { Quality::standard, Quality::high })
    {
        SCOPED_TRACE (HostedStateQuality::getName (quality).toStdString());
        HostedPlugin plugin (juce::File (GetParam().path), quality);
        // Loading proves the quality by the latency an instance reports.
        ASSERT_EQ (plugin.load(), juce::String());
        EXPECT_EQ (plugin.getExpectedLatencySamples(), quality == Quality::high ? DriveOversampler::latencySamples : 0);

        // Two instances come from one loaded plug-in, so a quality applied only to the first would
        // be noticed. They are created for 44100 Hz and 512 samples but run at 48000 Hz and 256,
        // and the latency must still match.
        for (int i = 0; i < 2; ++i)
        {
            juce::String error;
            auto instance = plugin.createInstance (44100.0, 512, error);
            ASSERT_NE (instance, nullptr) << error;
            EXPECT_EQ (HostedStateQuality::read (*instance, error), quality) << error;
            prepareAndRunOneBlock (*instance);
            EXPECT_EQ (instance->getLatencySamples(), plugin.getExpectedLatencySamples());
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so a new bundle's name
// must keep to them.
INSTANTIATE_TEST_SUITE_P (BuiltFormats, HostedStateQualityTest, ::testing::ValuesIn (bundles),
                          [] (const auto& info) { return std::string (info.param.name); });
