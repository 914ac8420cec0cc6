// The processing graph: visiting order, flags, message routing and registration edge cases.
#include "graph/ProcessorServer.h"
#include "support/AllocationTracker.h"

#include <gtest/gtest.h>

namespace
{
    using Log = std::vector<std::string>;

    // Writes what happens to it into a shared log, and marks the block so the order of processing shows.
    struct RecordingUnit : ProcessorBase
    {
        // The log is held by reference and shared by all units of a test, so it must outlive them.
        // By default a unit processes itself first, then its children.
        RecordingUnit (Log& logToUse, bool local = true, bool childrenOn = true, bool first = true)
            : ProcessorBase (local, childrenOn, first), log (logToUse) {}

        void processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int selector) override
        {
            log.push_back ("process " + name + " " + std::to_string (selector));
            // With SetUp's buffer, sample 0 of channel 0 goes from 1 to 2 here and to 4 on the
            // next line, so a unit that ran cannot leave it at 1.
            buffer.applyGain (2.0f);
            buffer.addFrom (0, 0, buffer, 0, 0, 1); // doubles sample 0 again: order of units changes the result
        }

        // Does not call the base version, yet a message still reaches a named child in the tests
        // below, so passing it on does not depend on what this override does.
        void routeLocalMessage (Message& message) override
        {
            log.push_back ("route " + name + " cursor " + std::to_string (message.cursor));
        }

        void prepareToPlay (juce::dsp::ProcessSpec spec) override
        {
            // Logged before the base call, which goes on to prepare the children; the other way
            // round, the child's line would come first.
            log.push_back ("prepare " + name);
            ProcessorBase::prepareToPlay (spec);
        }

        Log& log;
    };

    // Leaves the cursor at its default of 0, the start of the address, and sets deliver, without
    // which the server drops the message.
    Message deliverable (std::vector<std::string> address)
    {
        Message m;
        m.address = std::move (address);
        m.deliver = true;
        return m;
    }

    struct GraphTest : ::testing::Test
    {
        Log log;
        juce::AudioBuffer<float> buffer { 2, 4 };
        juce::MidiBuffer midi;

        // A new AudioBuffer's samples are not initialised, so it is cleared before the single 1 is
        // placed in channel 0.
        void SetUp() override { buffer.clear(); buffer.setSample (0, 0, 1.0f); }
    };
}

TEST (MessageTest, FreshRecordHasDocumentedDefaults)
{
    const Message m;
    EXPECT_EQ (m.payloadInt, 0);
    EXPECT_EQ (m.payloadCode, 5);
    EXPECT_FALSE (m.payloadFlag);
    EXPECT_EQ (m.payloadValue, 0.0);
    EXPECT_TRUE (m.payloadText.empty());
    EXPECT_TRUE (m.address.empty());
    EXPECT_EQ (m.cursor, 0);
    EXPECT_FALSE (m.deliver);
}

TEST (QueueTest, HoldsFifteenMessagesInOrderAndRefusesTheSixteenth)
{
    Queue<Message> queue (ProcessorServer::messageQueueCapacity);

    // The 15 is written out rather than taken from messageQueueCapacity, so changing that constant
    // makes this test fail.
    for (int i = 0; i < 15; ++i)
    {
        Message m;
        m.payloadInt = i;
        ASSERT_TRUE (queue.push (m));
    }

    Message extra;
    // The refused push must also leave the queue as it was: the loop below still takes out 0 to
    // 14, in order.
    EXPECT_FALSE (queue.push (extra));

    Message taken;
    for (int i = 0; i < 15; ++i)
    {
        ASSERT_TRUE (queue.pop (taken));
        EXPECT_EQ (taken.payloadInt, i);
    }

    EXPECT_FALSE (queue.pop (taken));
    EXPECT_TRUE (queue.isEmpty());
}

TEST (QueueTest, TakingFromAnEmptyQueueAndTakingSmallMessagesDoNotAllocate)
{
    Queue<Message> queue (15);
    Message destination;
    Message small;
    // Address and text stay empty, so moving or copying this message needs no heap memory for
    // them.
    small.deliver = true;
    ASSERT_TRUE (queue.push (small));

    // Created after the push and after both messages, so only the two pops are measured, one with
    // an item and one on the empty queue.
    AllocationTracker tracker;
    EXPECT_TRUE (queue.pop (destination));
    EXPECT_FALSE (queue.pop (destination));
    EXPECT_EQ (tracker.getHeapCalls(), 0);
}

TEST (QueueTest, OneProducerAndOneConsumerThreadPassEveryItemOnce)
{
    Queue<int> queue (15);
    constexpr int count = 100000;

    std::thread producer ([&]
    {
        // The count is far above the capacity of 15, so the queue's storage is reused many times;
        // a full queue makes the producer yield and try the same item again.
        for (int i = 0; i < count; ++i)
            while (! queue.push (i))
                std::this_thread::yield();
    });

    long long sum = 0;
    int expected = 0;
    int value = 0;

    while (expected < count)
    {
        if (queue.pop (value))
        {
            // The value must equal the running count, which catches a lost, repeated or reordered
            // item at the point where it happens.
            ASSERT_EQ (value, expected);
            sum += value;
            ++expected;
        }
    }

    producer.join();
    // 0 + 1 + ... + 99999 is 4999950000, too large for 32 bits, hence long long.
    EXPECT_EQ (sum, (long long) count * (count - 1) / 2);
}

TEST_F (GraphTest, LocalFirstProcessesTheUnitBeforeItsChildrenAndAfterThemOtherwise)
{
    for (const bool localFirst : { true, false })
    {
        log.clear();
        // Built anew on each turn because the order flag is passed to the constructor. The parent
        // keeps pointers to its children, so they must stay alive while it processes.
        RecordingUnit parent (log, true, true, localFirst), a (log), b (log);
        // attachChild names the children; the parent is attached to nothing, so its name is set by
        // hand for the log.
        parent.name = "parent";
        ASSERT_TRUE (parent.attachChild ("a", a));
        ASSERT_TRUE (parent.attachChild ("b", b));

        parent.processBlock (buffer, midi, 7);

        const Log expected = localFirst ? Log { "process parent 7", "process a 7", "process b 7" }
                                        : Log { "process a 7", "process b 7", "process parent 7" };
        EXPECT_EQ (log, expected) << "localFirst " << localFirst;
    }
}

TEST_F (GraphTest, DisabledFlagsSkipTheUnitOrItsChildren)
{
    struct Case { bool local, childrenOn; Log expected; };
    const Case cases[] {
        { false, true, { "process child 1" } },
        { true, false, { "process parent 1" } },
        { false, false, {} },
    };

    for (const auto& c : cases)
    {
        log.clear();
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        RecordingUnit parent (log, c.local, c.childrenOn), child (log);
        parent.name = "parent";
        parent.attachChild ("child", child);

        parent.processBlock (buffer, midi, 1);
        EXPECT_EQ (log, c.expected);

        // Only the case with both flags off expects no log lines, and there sample 0 must still be
        // 1.
        if (c.expected.empty())
            EXPECT_EQ (buffer.getSample (0, 0), 1.0f) << "the buffer must stay untouched";
    }
}

TEST_F (GraphTest, AttachingKeepsNamesAndOrderConsistent)
{
    RecordingUnit parent (log), a (log), other (log);
    EXPECT_TRUE (parent.attachChild ("a", a));
    // A taken name is refused outright: other neither replaces a in the map nor adds a second
    // entry to childOrder.
    EXPECT_FALSE (parent.attachChild ("a", other));
    EXPECT_EQ (parent.childOrder, std::vector<std::string> { "a" });
    EXPECT_EQ (parent.children.at ("a"), &a);
    EXPECT_EQ (a.name, "a");
}

TEST_F (GraphTest, ABrokenChildListRaisesOutOfRange)
{
    RecordingUnit parent (log), a (log);
    // Fills the two containers directly, past attachChild, so that the order names a child the map
    // does not have. The lookup must throw rather than insert a null pointer and call through it.
    parent.children.emplace ("a", &a);
    parent.childOrder.push_back ("missing");
    EXPECT_THROW (parent.processBlock (buffer, midi, 0), std::out_of_range);
}

TEST_F (GraphTest, PrepareStoresTheSpecTruncatesTheRateAndPreparesChildren)
{
    RecordingUnit parent (log), child (log);
    parent.name = "parent";
    parent.attachChild ("child", child);

    // These are the values a unit holds before it is first prepared.
    EXPECT_EQ (parent.blockSize, 512);
    EXPECT_EQ (parent.sampleRate, 44100);
    EXPECT_EQ (parent.numChannels, 2);

    // 44100.9 tells truncation from rounding, which would give 44101.
    parent.prepareToPlay ({ 44100.9, 256, 1 });

    EXPECT_EQ (parent.sampleRate, 44100);
    EXPECT_EQ (parent.blockSize, 256);
    EXPECT_EQ (parent.numChannels, 1);
    EXPECT_EQ (child.sampleRate, 44100);
    EXPECT_EQ (log, (Log { "prepare parent", "prepare child" }));
}

TEST_F (GraphTest, MessageToAnUnknownChildStopsAtTheUnitWithCursorOne)
{
    ProcessorServer server;
    RecordingUnit unit (log), child (log);
    server.registerProcessor ("dsp", unit);
    unit.attachChild ("child", child);

    // Element 0 picks the registered unit, and the cursor has moved on to 1 by the time its
    // handler runs. No child is called "nobody", so the cursor stays there.
    ASSERT_TRUE (server.messageQueue.push (deliverable ({ "dsp", "nobody" })));
    server.dispatchMessages();

    EXPECT_EQ (log, (Log { "route dsp cursor 1" }));
    EXPECT_EQ (server.currentMessage.cursor, 1);
}

TEST_F (GraphTest, MessageContinuesToANamedChild)
{
    ProcessorServer server;
    RecordingUnit unit (log), child (log);
    server.registerProcessor ("dsp", unit);
    unit.attachChild ("child", child);

    // Each handler sees the cursor just past its own name: 1 in the unit, 2 in the child, where it
    // points at "item".
    server.messageQueue.push (deliverable ({ "dsp", "child", "item" }));
    server.dispatchMessages();

    EXPECT_EQ (log, (Log { "route dsp cursor 1", "route child cursor 2" }));
}

// With one element the cursor of 1 equals the address's size, so a handler must check it against
// the size before reading the element there.
TEST_F (GraphTest, SingleElementAddressCallsTheHandlerPastTheEndAndStops)
{
    ProcessorServer server;
    RecordingUnit unit (log);
    server.registerProcessor ("dsp", unit);

    server.messageQueue.push (deliverable ({ "dsp" }));
    server.dispatchMessages();

    EXPECT_EQ (log, (Log { "route dsp cursor 1" }));
}

TEST_F (GraphTest, UndeliverableUnknownAndEmptyAddressesAreDropped)
{
    ProcessorServer server;
    RecordingUnit unit (log);
    server.registerProcessor ("dsp", unit);

    auto notDelivered = deliverable ({ "dsp", "x" });
    notDelivered.deliver = false;
    server.messageQueue.push (notDelivered);
    server.messageQueue.push (deliverable ({ "elsewhere" }));
    // With no first element to look up, dispatching must drop the message before it reads the
    // address.
    server.messageQueue.push (deliverable ({}));
    server.dispatchMessages();

    EXPECT_TRUE (log.empty());
    // One call empties the queue, and dropped messages are taken out like delivered ones.
    EXPECT_TRUE (server.messageQueue.isEmpty());
}

TEST_F (GraphTest, RegisteringANameTwiceKeepsTheFirstUnitAndVisitsItOnce)
{
    ProcessorServer server;
    RecordingUnit first (log), second (log);
    server.registerProcessor ("dsp", first);
    server.registerProcessor ("dsp", second);

    EXPECT_EQ (server.processors.size(), 1u);
    EXPECT_EQ (server.processors.at ("dsp"), &first);
    // The order list takes the name again although the map refuses the second unit, so a plain
    // walk over the list would process and prepare the first unit twice.
    EXPECT_EQ (server.processorOrder, (std::vector<std::string> { "dsp", "dsp" }));

    server.processAll (buffer, midi, 4);
    server.prepareAll ({ 48000.0, 64, 2 });

    EXPECT_EQ (log, (Log { "process dsp 4", "prepare dsp" }));
    EXPECT_EQ (first.sampleRate, 48000);
}

TEST_F (GraphTest, ProcessAllVisitsUnitsInRegistrationOrderAndPassesTheSelector)
{
    ProcessorServer server;
    // Registered against the alphabet, so that visiting in a sorted map's key order would fail the
    // test.
    RecordingUnit z (log), a (log);
    server.registerProcessor ("z", z);
    server.registerProcessor ("a", a);

    server.processAll (buffer, midi, 6);

    EXPECT_EQ (log, (Log { "process z 6", "process a 6" }));
}

TEST_F (GraphTest, DispatchingAnEmptyQueueAndProcessingDoNotAllocate)
{
    // A plain ProcessorBase, because RecordingUnit builds strings for its log and would itself
    // allocate.
    ProcessorBase quiet (true, true, true);
    ProcessorServer quietServer;
    quietServer.registerProcessor ("dsp", quiet);

    // Starts after registration, which may allocate; only dispatching and processing must not.
    AllocationTracker tracker;
    quietServer.dispatchMessages();
    quietServer.processAll (buffer, midi, 4);
    EXPECT_EQ (tracker.getHeapCalls(), 0);
}

TEST (ProcessorServerTest, ParameterChangeReachesTheFirstUnitOnlyWithTheTreeValue)
{
    struct ParameterUnit : ProcessorBase
    {
        ParameterUnit() : ProcessorBase (true, true, true) {}
        void parameterChanged (const juce::String& id, float value) override { seen.push_back ({ id, value }); }
        std::vector<std::pair<juce::String, float>> seen;
    };

    ProcessorServer server;
    ParameterUnit first, second;

    server.parameterChanged ("anything"); // no unit yet: nothing to reach, and no crash

    server.registerProcessor ("first", first);
    server.registerProcessor ("second", second);

    server.parameterChanged ("gain"); // the manager owns no tree: the value is 0
    ASSERT_EQ (first.seen.size(), 1u);
    EXPECT_EQ (first.seen[0].first, "gain");
    EXPECT_EQ (first.seen[0].second, 0.0f);
    // A parameter change is not broadcast: units registered after the first hear nothing of it.
    EXPECT_TRUE (second.seen.empty());
}
