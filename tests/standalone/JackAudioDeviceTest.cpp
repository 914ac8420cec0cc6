// The Standalone's JACK device on a JACK server of the test's own: its ports, its cycle, a new block length, a
// server that goes away, and no server at all.
#include "JackTestServer.h"
#include "editor/MessagePump.h"
#include "standalone/JackAudioDevice.h"
#include "standalone/JackDeviceType.h"
#include "support/AllocationTracker.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

#include <unistd.h>

namespace
{
    // JACK 2 keeps a client's notification socket under the client's name alone, whatever its server: clients of
    // one name on two servers of a user (two of these tests at once) would take each other's.
    const juce::String clientName = "DirazozU2-test-" + juce::String ((int) ::getpid());

    /** Counts what the device gives it, and the heap calls on the audio thread from one cycle to the next over a
        stretch of cycles (the tracker is made and ended on that thread, between two of its calls). */
    class CountingCallback final : public juce::AudioIODeviceCallback
    {
    public:
        static constexpr int trackedCycles = 200;

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            preparedBlockLength = device->getCurrentBufferSizeSamples();
            ++starts;
        }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            if (tracker.has_value())
            {
                heapCalls += tracker->getHeapCalls();
                tracker.reset();
            }

            if (trackedSoFar < trackedCycles && ++trackedSoFar < trackedCycles)
                tracker.emplace();

            inputChannels = numInputs;
            outputChannels = numOutputs;
            lastBlockLength = numSamples;
            longestBlockLength = std::max (longestBlockLength.load(), numSamples);
            buffersGiven = numInputs == 2 && numOutputs == 2 && inputs[0] != nullptr && inputs[1] != nullptr
                           && outputs[0] != nullptr && outputs[1] != nullptr;

            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::fill (outputs[channel], 0.25f, numSamples);

            ++cycles;
        }

        void audioDeviceStopped() override { ++stops; }

        bool trackingDone() const { return trackedSoFar >= trackedCycles && ! tracker.has_value(); }

        std::atomic<int> cycles { 0 }, starts { 0 }, stops { 0 }, heapCalls { 0 };
        std::atomic<int> inputChannels { 0 }, outputChannels { 0 }, lastBlockLength { 0 }, longestBlockLength { 0 };
        std::atomic<int> preparedBlockLength { 0 };
        std::atomic<bool> buffersGiven { false };

    private:
        std::optional<AllocationTracker> tracker;
        std::atomic<int> trackedSoFar { 0 };
    };

    struct ListChanges final : juce::AudioIODeviceType::Listener
    {
        void audioDeviceListChanged() override { ++count; }
        int count = 0;
    };

    class JackAudioDeviceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.isRunning()) << server.say();
            type.scanForDevices();
            ASSERT_EQ (type.getDeviceNames().size(), 1) << "the type found no JACK server";
            device.reset (type.createDevice (type.getDeviceNames()[0], {}));
            ASSERT_NE (device, nullptr);
            ASSERT_EQ (device->getLastError(), "");
            ASSERT_EQ (device->open (0b11, 0b11, 0, 0), "");
        }

        /** The metadata store's file (its inode), 0 when there is none. */
        static ino_t metadataStore()
        {
            struct stat status {};
            const auto path = "/dev/shm/jack_db-" + std::to_string (::getuid()) + "/metadata.db";
            return ::stat (path.c_str(), &status) == 0 ? status.st_ino : 0;
        }

        JackTestServer server;
        JackDeviceType type { clientName };
        std::unique_ptr<juce::AudioIODevice> device;
    };
}

TEST_F (JackAudioDeviceTest, RegistersTheStereoPortsByNameConnectedToTheSystemPorts)
{
    const std::map<juce::String, juce::StringArray> expected {
        { "in_left", { "system:capture_1" } },
        { "in_right", { "system:capture_2" } },
        { "out_left", { "system:playback_1" } },
        { "out_right", { "system:playback_2" } },
    };
    EXPECT_EQ (server.portsOf (clientName), expected);

    EXPECT_EQ (device->getInputChannelNames(), juce::StringArray ({ "Left", "Right" }));
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ({ "Left", "Right" }));
    EXPECT_EQ (device->getCurrentSampleRate(), JackTestServer::sampleRate);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), JackTestServer::blockLength);

    // Patchbays that read JACK's metadata show these rather than the ports' own names. JACK 2 keeps the metadata
    // of every server a user runs in one store, which any of them deletes when it ends: a JACK test ending beside
    // this one can take the names away. So the names are read with the store's file checked to be the same one
    // from before the device set them to after they were read, with a fresh device until it is.
    const std::map<juce::String, juce::String> prettyNames {
        { "in_left", "Input left" }, { "in_right", "Input right" },
        { "out_left", "Output left" }, { "out_right", "Output right" },
    };
    std::map<juce::String, juce::String> shown;
    bool storeHeld = false;

    for (int attempt = 0; attempt < 5 && ! storeHeld; ++attempt)
    {
        const auto before = metadataStore();
        device = nullptr; // first, or the new client would be "...-01"
        device.reset (type.createDevice (type.getDeviceNames()[0], {}));

        for (const auto& [port, pretty] : prettyNames)
            shown[port] = server.prettyNameOf (clientName + ":" + port);

        storeHeld = before != 0 && metadataStore() == before;
    }

    ASSERT_TRUE (storeHeld) << "other JACK servers kept deleting the metadata store";
    EXPECT_EQ (shown, prettyNames);
    ASSERT_EQ (device->open (0b11, 0b11, 0, 0), "");

    // Only the channels opened are connected; closing disconnects, and the ports stay for the next open.
    device->close();
    ASSERT_EQ (device->open (0b01, 0b10, 0, 0), "");
    const std::map<juce::String, juce::StringArray> some {
        { "in_left", { "system:capture_1" } }, { "in_right", {} },
        { "out_left", {} }, { "out_right", { "system:playback_2" } },
    };
    EXPECT_EQ (server.portsOf (clientName), some);
}

TEST_F (JackAudioDeviceTest, EveryCycleGivesTheCallbackThePortBuffersWithoutAHeapCall)
{
    CountingCallback callback;
    device->start (&callback);

    ASSERT_TRUE (MessagePump::runUntil ([&] { return callback.trackingDone(); }, 20000))
        << "only " << callback.cycles << " cycles in 20 s";
    device->stop();

    EXPECT_EQ (callback.starts, 1);
    EXPECT_EQ (callback.stops, 1);
    EXPECT_EQ (callback.preparedBlockLength, JackTestServer::blockLength);
    EXPECT_EQ (callback.lastBlockLength, JackTestServer::blockLength);
    EXPECT_TRUE (callback.buffersGiven);
    EXPECT_EQ (callback.heapCalls, 0) << "over " << CountingCallback::trackedCycles << " cycles";
}

TEST_F (JackAudioDeviceTest, ANewBlockLengthRestartsTheCallbackPreparedForIt)
{
    CountingCallback callback;
    ListChanges changes;
    type.addListener (&changes);
    device->start (&callback);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return callback.cycles > 10; }, 20000));

    ASSERT_TRUE (server.setBlockLength (1024));

    // Until the restart, a longer block than prepared is silence, never the callback.
    ASSERT_TRUE (MessagePump::runUntil ([&] { return callback.lastBlockLength == 1024; }, 20000))
        << "the callback never ran at the new block length";
    EXPECT_EQ (callback.starts, 2);
    EXPECT_EQ (callback.preparedBlockLength, 1024);
    EXPECT_LE (callback.longestBlockLength, 1024);
    EXPECT_GE (changes.count, 1) << "the device manager was not told of the new block length";
    EXPECT_EQ (device->getAvailableBufferSizes(), juce::Array<int> ({ 1024 }));

    device->stop();
    type.removeListener (&changes);
}

TEST_F (JackAudioDeviceTest, AServerThatStopsClosesTheDeviceAndTellsTheDeviceManager)
{
    CountingCallback callback;
    ListChanges changes;
    type.addListener (&changes);
    device->start (&callback);
    ASSERT_TRUE (MessagePump::runUntil ([&] { return callback.cycles > 10; }, 20000));

    server.stop();

    ASSERT_TRUE (MessagePump::runUntil ([&] { return changes.count > 0; }, 20000))
        << "the device type's listeners heard nothing of the server's end";
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (callback.stops, 1);
    EXPECT_TRUE (type.getDeviceNames().isEmpty()) << "the type still lists the server that went";
    EXPECT_NE (device->open (0b11, 0b11, 0, 0), "");

    device.reset();
    type.removeListener (&changes);
}

TEST (JackDeviceTypeTest, ListsNoDeviceWhereNoServerRuns)
{
    ::setenv ("JACK_DEFAULT_SERVER", ("dirazozu2-no-such-server-" + juce::String ((int) ::getpid())).toRawUTF8(), 1);
    JackDeviceType type { clientName };
    type.scanForDevices();

    EXPECT_TRUE (type.getDeviceNames().isEmpty());
    EXPECT_FALSE (type.serverRuns());
    EXPECT_EQ (type.createDevice ("JACK server (default)", {}), nullptr);
}
