// The LV2 plug-in's state: the bytes of a preset file, the first LV2's sessions and presets still open, a damaged
// state refused exactly as the processor refuses one, and a restore that the ports do not undo.
#include "BuildPaths.h"
#include "LV2TestHost.h"
#include "core/PluginProcessor.h"
#include "core/StateReader.h"
#include "render/RenderFixtures.h"

#include <lv2/atom/atom.h>

#include <gtest/gtest.h>

namespace
{
    const std::string chunkType = LV2_ATOM__Chunk;
    const std::string stringType = LV2_ATOM__String;

    std::vector<char> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const char*> (block.getData());
        return { data, data + block.getSize() };
    }

    juce::MemoryBlock blockOf (const std::vector<char>& bytes) { return { bytes.data(), bytes.size() }; }

    std::vector<char> textOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1 }; // an atom:String ends in a zero
    }

    // A state away from every default, saved in High quality, as an editor or a host would have left it.
    juce::MemoryBlock settingsState()
    {
        RavazazidAudioProcessor processor;
        const std::pair<const char*, float> values[] { { "predrive", -20.0f }, { "postgain", 4.5f }, { "drivetype", 6.0f },
                                                       { "poweR power", 0.0f }, { "highband", -3.25f }, { "lowband", 9.0f } };
        for (const auto& [id, value] : values)
        {
            auto* parameter = processor.getValueTreeState().getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        processor.setDriveQuality (RavazazidAudioProcessor::DriveQuality::high);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    std::unique_ptr<LV2TestHost> activeHost (bool offerChangeRequest = false,
                                             LV2TestHost::ChangeRequestAnswer answer = LV2TestHost::ChangeRequestAnswer::apply)
    {
        auto host = std::make_unique<LV2TestHost> (LV2TestHost::Options { 48000.0, 256, 0, offerChangeRequest, answer });
        if (host->isInstantiated())
        {
            host->activate();
            host->run (256);
        }
        return host;
    }

    juce::MemoryBlock savedBlock (LV2TestHost& host)
    {
        const auto state = host.save();
        const auto found = state.find (LV2TestHost::stateKey());
        return found != state.end() ? blockOf (found->second.bytes) : juce::MemoryBlock();
    }
}

TEST (LV2StateTest, SavesThePresetFileBytesAndAFreshInstanceRestoresThemWhateverItsPortsHold)
{
    auto first = activeHost();
    ASSERT_TRUE (first->isInstantiated());
    ASSERT_EQ (first->restore ({ { LV2TestHost::stateKey(), { chunkType, bytesOf (settingsState()) } } }), LV2_STATE_SUCCESS);
    first->run (256);

    // One property, a chunk holding the very bytes the processor gives a host and writes to a preset file.
    const auto state = first->save();
    ASSERT_EQ (state.size(), 1u);
    ASSERT_EQ (state.begin()->first, LV2TestHost::stateKey());
    EXPECT_EQ (state.begin()->second.type, chunkType);
    EXPECT_EQ (blockOf (state.begin()->second.bytes), settingsState());

    // Restored into an instance whose ports hold the defaults, which do not move: the state holds, quality too.
    auto second = activeHost();
    ASSERT_EQ (second->restore (state), LV2_STATE_SUCCESS);
    for (int block = 0; block < 4; ++block)
        second->run (256);
    EXPECT_EQ (savedBlock (*second), settingsState());
    EXPECT_EQ (second->getLatency(), (float) DriveOversampler::latencySamples);

    // The first move of a port afterwards is taken, and only that one; a host saving before the next block gets
    // what that block will take.
    second->control ("postgain") = -6.0f;
    const auto saved = savedBlock (*second);
    const auto tree = StateReader::read (saved.getData(), saved.getSize());
    EXPECT_EQ ((float) tree.getChildWithProperty ("id", "postgain")["value"], -6.0f);
    EXPECT_EQ ((float) tree.getChildWithProperty ("id", "predrive")["value"], -20.0f);
}

// The first LV2 (JUCE's wrapper) kept the same bytes as JUCE's base-64 text; its sessions and presets open.
TEST (LV2StateTest, OpensTheStateOfTheFirstLV2)
{
    auto host = activeHost();
    ASSERT_TRUE (host->isInstantiated());
    const auto legacy = settingsState().toBase64Encoding();
    ASSERT_EQ (host->restore ({ { LV2TestHost::legacyStateKey(), { stringType, textOf (legacy) } } }), LV2_STATE_SUCCESS);
    host->run (256);

    EXPECT_EQ (savedBlock (*host), settingsState());
    EXPECT_EQ (host->getLatency(), (float) DriveOversampler::latencySamples);
    // Saved again, it is in the plug-in's own form only.
    EXPECT_EQ (host->save().count (LV2TestHost::legacyStateKey()), 0u);
}

// A host offering to move its own controls is asked to show what the restored state holds; nothing else.
TEST (LV2StateTest, AHostThatCanMoveItsControlsIsAskedToShowTheRestoredValues)
{
    auto host = activeHost (true);
    ASSERT_TRUE (host->isInstantiated());
    host->control ("lowband") = 9.0f; // already what the state holds
    host->run (256);
    ASSERT_EQ (host->restore ({ { LV2TestHost::stateKey(), { chunkType, bytesOf (settingsState()) } } }), LV2_STATE_SUCCESS);
    host->run (256);
    host->run (256);

    std::map<std::string, float> requested;
    for (const auto& [port, value] : host->getChangeRequests())
        requested[PortLayout::ports[port].symbol] = value;

    const std::map<std::string, float> expected { { "predrive", -20.0f }, { "postgain", 4.5f }, { "drivetype", 6.0f },
                                                  { "power", 0.0f }, { "highband", -3.25f }, { "quality", 1.0f } };
    EXPECT_EQ (requested, expected);
}

namespace
{
    // What settingsState() holds, by port.
    const std::map<std::string, float> restoredValues { { "highband", -3.25f }, { "lowband", 9.0f }, { "predrive", -20.0f },
                                                        { "postgain", 4.5f }, { "drivetype", 6.0f }, { "power", 0.0f },
                                                        { "quality", 1.0f } };

    std::map<std::string, float> requestsByPort (const LV2TestHost& host)
    {
        std::map<std::string, float> requested;
        for (const auto& [port, value] : host.getChangeRequests())
            requested[PortLayout::ports[port].symbol] = value;
        return requested;
    }
}

// What a host shows after a restore, for each kind of host: one that moves its ports when asked (as MOD's host and
// Carla do), one that refuses, and one that offers no such feature. Every control whose restored value differs
// from its port is asked for once, in the first block after the restore; the restore's settings hold whatever the
// host answers; and a restore that brings what the ports already show asks for nothing.
TEST (LV2StateTest, AfterARestoreEveryControlThatDiffersIsAskedForOnceAndTheRestoreHoldsWhateverTheHostAnswers)
{
    using Answer = LV2TestHost::ChangeRequestAnswer;
    struct HostKind
    {
        const char* what;
        bool offersFeature;
        Answer answer;
    };

    for (const auto& kind : { HostKind { "a host that moves its ports when asked", true, Answer::apply },
                              HostKind { "a host that refuses", true, Answer::refuse },
                              HostKind { "a host without the feature", false, Answer::apply } })
    {
        SCOPED_TRACE (kind.what);
        auto host = activeHost (kind.offersFeature, kind.answer);
        ASSERT_TRUE (host->isInstantiated());
        host->control ("lowband") = 9.0f; // already what the state holds
        host->run (256);

        std::map<std::string, float> before;
        for (const auto& [symbol, value] : restoredValues)
            before[symbol] = host->control (symbol.c_str());

        ASSERT_EQ (host->restore ({ { LV2TestHost::stateKey(), { chunkType, bytesOf (settingsState()) } } }), LV2_STATE_SUCCESS);
        EXPECT_TRUE (host->getChangeRequests().empty()) << "asked before a block ran";
        host->run (256);

        std::map<std::string, float> expected;
        if (kind.offersFeature)
            for (const auto& [symbol, value] : restoredValues)
                if (value != before[symbol])
                    expected[symbol] = value;
        EXPECT_EQ (requestsByPort (*host), expected);
        EXPECT_EQ (host->getChangeRequests().size(), expected.size()) << "a control asked for twice";

        for (int block = 0; block < 8; ++block)
            host->run (256);
        EXPECT_EQ (host->getChangeRequests().size(), expected.size()) << "asked again in later blocks";

        // The restore holds, and the ports show it where the host agreed to move them.
        EXPECT_EQ (savedBlock (*host), settingsState());
        const auto moved = kind.offersFeature && kind.answer == Answer::apply;
        for (const auto& [symbol, value] : restoredValues)
            EXPECT_EQ (host->control (symbol.c_str()), moved ? value : before[symbol]) << symbol;

        if (moved)
        {
            ASSERT_EQ (host->restore ({ { LV2TestHost::stateKey(), { chunkType, bytesOf (settingsState()) } } }), LV2_STATE_SUCCESS);
            for (int block = 0; block < 4; ++block)
                host->run (256);
            EXPECT_EQ (host->getChangeRequests().size(), expected.size()) << "asked for what the ports already show";
            EXPECT_EQ (savedBlock (*host), settingsState());
        }
    }
}

// MOD's host loads a state right after it moved a control away from the state's value: the block between took the
// move, and the message thread has not yet told the value tree of it, which still holds the state's value from
// the last restore. The restore still brings every value, those too, and the host is asked to show them.
TEST (LV2StateTest, ARestoreRightAfterABlockTookAPortMoveRestoresThatControlToo)
{
    auto host = activeHost (true);
    ASSERT_TRUE (host->isInstantiated());
    const LV2TestHost::State state { { LV2TestHost::stateKey(), { chunkType, bytesOf (settingsState()) } } };
    ASSERT_EQ (host->restore (state), LV2_STATE_SUCCESS);
    host->run (256);
    host->control ("postgain") = -6.0f;
    host->control ("predrive") = -30.0f;
    host->run (256);

    ASSERT_EQ (host->restore (state), LV2_STATE_SUCCESS);
    host->run (256);
    EXPECT_EQ (savedBlock (*host), settingsState());
    EXPECT_EQ (host->control ("postgain"), 4.5f);
    EXPECT_EQ (host->control ("predrive"), -20.0f);
}

namespace
{
    struct Refusal
    {
        const char* what;
        std::function<LV2TestHost::State()> state;
        LV2_State_Status expected;
    };

    std::vector<Refusal> refusals()
    {
        const auto good = settingsState();
        auto truncated = bytesOf (good);
        truncated.resize (truncated.size() - 7);
        const auto legacy = good.toBase64Encoding();
        const auto key = LV2TestHost::stateKey();
        const auto legacyKey = LV2TestHost::legacyStateKey();

        return {
            { "no key at all", [] { return LV2TestHost::State(); }, LV2_STATE_ERR_NO_PROPERTY },
            { "a chunk cut short", [=] { return LV2TestHost::State { { key, { chunkType, truncated } } }; }, LV2_STATE_ERR_UNKNOWN },
            { "an empty chunk", [=] { return LV2TestHost::State { { key, { chunkType, {} } } }; }, LV2_STATE_ERR_UNKNOWN },
            { "the state as text", [=] { return LV2TestHost::State { { key, { stringType, bytesOf (good) } } }; }, LV2_STATE_ERR_BAD_TYPE },
            { "the state as an integer", [=] { return LV2TestHost::State { { key, { LV2_ATOM__Int, { 1, 0, 0, 0 } } } }; }, LV2_STATE_ERR_BAD_TYPE },
            { "the old text as a chunk", [=] { return LV2TestHost::State { { legacyKey, { chunkType, textOf (legacy) } } }; }, LV2_STATE_ERR_BAD_TYPE },
            { "old text without a size", [=] { return LV2TestHost::State { { legacyKey, { stringType, textOf (legacy.fromFirstOccurrenceOf (".", true, false)) } } }; }, LV2_STATE_ERR_UNKNOWN },
            { "old text claiming gigabytes", [=] { return LV2TestHost::State { { legacyKey, { stringType, textOf ("2000000000" + legacy.fromFirstOccurrenceOf (".", true, false)) } } }; }, LV2_STATE_ERR_UNKNOWN },
            { "old text with a negative size", [=] { return LV2TestHost::State { { legacyKey, { stringType, textOf ("-" + legacy) } } }; }, LV2_STATE_ERR_UNKNOWN },
            { "old text cut short", [=] { return LV2TestHost::State { { legacyKey, { stringType, textOf (legacy.dropLastCharacters (5)) } } }; }, LV2_STATE_ERR_UNKNOWN },
            { "old text with standard base-64 letters", [=] { return LV2TestHost::State { { legacyKey, { stringType, textOf (legacy.replaceCharacter ('.', '/').replaceFirstOccurrenceOf ("/", ".")) } } }; }, LV2_STATE_ERR_UNKNOWN },
            { "old text that is not base-64", [=] { return LV2TestHost::State { { legacyKey, { stringType, textOf ("hello, world") } } }; }, LV2_STATE_ERR_UNKNOWN },
            { "old text without its zero", [=] { auto text = textOf (legacy); text.pop_back(); text.push_back ('A');
                                                 return LV2TestHost::State { { legacyKey, { stringType, text } } }; }, LV2_STATE_ERR_UNKNOWN },
        };
    }
}

TEST (LV2StateTest, RefusesADamagedStateAndChangesNothing)
{
    for (const auto& refusal : refusals())
    {
        SCOPED_TRACE (refusal.what);
        auto host = activeHost();
        ASSERT_TRUE (host->isInstantiated());
        host->control ("postgain") = 2.0f;
        host->run (256);
        const auto before = savedBlock (*host);

        EXPECT_EQ (host->restore (refusal.state()), refusal.expected);
        host->run (256);
        EXPECT_EQ (savedBlock (*host), before);

        // The ports still count: nothing was resynchronised away.
        host->control ("postgain") = 3.0f;
        host->run (256);
        const auto after = savedBlock (*host);
        EXPECT_EQ ((float) StateReader::read (after.getData(), after.getSize()).getChildWithProperty ("id", "postgain")["value"], 3.0f);
    }
}

// Every block of the state fuzzing's corpus, through both keys: taken or refused exactly as the processor takes or
// refuses it, and, when taken, leaving the plug-in in the state the processor is left in.
TEST (LV2StateTest, RestoresEveryBlockOfTheStateCorpusAsTheProcessorDoes)
{
    const auto corpus = juce::File (DIRAZOZU2_SOURCE_DIR).getChildFile ("tests/data/state-corpus")
                            .findChildFiles (juce::File::findFiles, false, "*.state");
    ASSERT_GE (corpus.size(), 10);

    for (const auto& file : corpus)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        RavazazidAudioProcessor processor;
        const auto taken = processor.restoreState (bytes.getData(), bytes.getSize());
        juce::MemoryBlock expected;
        processor.getStateInformation (expected);

        for (const auto legacy : { false, true })
        {
            SCOPED_TRACE (file.getFileName() + (legacy ? " as the first LV2's text" : " as a chunk"));
            auto host = activeHost();
            ASSERT_TRUE (host->isInstantiated());
            const auto state = legacy ? LV2TestHost::State { { LV2TestHost::legacyStateKey(), { stringType, textOf (bytes.toBase64Encoding()) } } }
                                      : LV2TestHost::State { { LV2TestHost::stateKey(), { chunkType, bytesOf (bytes) } } };
            const auto fresh = savedBlock (*host);

            EXPECT_EQ (host->restore (state) == LV2_STATE_SUCCESS, taken);
            host->run (256);
            EXPECT_EQ (savedBlock (*host), taken ? expected : fresh);
        }
    }
}
