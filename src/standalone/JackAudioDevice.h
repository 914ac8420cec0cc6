// The Standalone as a JACK client: two input and two output ports, named for what they carry.
#pragma once

#include "JackLibrary.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <functional>

/** A JUCE audio device that is a JACK client of its own, with exactly the plug-in's stereo input and output as
    ports: in_left, in_right, out_left and out_right, with pretty names ("Input left" ...) for patchbays that show
    JACK's metadata. The ports exist from the moment the device is made to the moment it goes, so a patchbay's
    connections to them survive the device being restarted with other channels.

    Opening the device activates the client and connects each active channel to the matching physical port of
    the system (capture 1 and 2, playback 1 and 2) where there is one, so that the program plays at once; the
    player rewires it in any patchbay (jack_connect, QjackCtl, Carla...) from there.

    The JACK process callback calls the device's callback with the active channels' port buffers directly. It
    takes no lock it could wait for (a try-lock that only a starting or stopping callback holds, during which
    the cycle is silent), allocates nothing and makes no system call of its own. JACK decides the rate and the
    block length: a new block length from the server restarts the callback on the message thread, with the
    cycles in between silent, and a server that goes away closes the device and tells the device type's
    listeners (the device manager), as a pulled USB interface does. */
class JackAudioDevice final : public juce::AudioIODevice, private juce::AsyncUpdater
{
public:
    static constexpr int channelCount = 2;
    static constexpr std::array<const char*, channelCount> inputPortNames { "in_left", "in_right" };
    static constexpr std::array<const char*, channelCount> outputPortNames { "out_left", "out_right" };

    /** Opens a client of the given name on the server the environment names (JACK_DEFAULT_SERVER) or the default
        one; getLastError() says when that failed. devicesChanged is called on the message thread when the
        server has gone or changed the block length. */
    JackAudioDevice (std::shared_ptr<const JackLibrary> library, const juce::String& deviceName,
                     const juce::String& clientName, std::function<void()> devicesChanged);
    ~JackAudioDevice() override;

    /** The client's name on the server, which JACK makes unique ("DirazozU2-01" beside a running copy). */
    juce::String getClientName() const;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override;

private:
    static int processCycle (jack_nframes_t frames, void* device);
    static int blockLengthChanged (jack_nframes_t frames, void* device);
    static int xrunHappened (void* device);
    static void serverShutDown (jack_status_t code, const char* reason, void* device);

    void process (jack_nframes_t frames) noexcept;
    void connectToSystemPorts();
    void handleAsyncUpdate() override;
    int latencyOf (const std::array<jack_port_t*, channelCount>& ports, jack_latency_callback_mode_t mode) const;

    std::shared_ptr<const JackLibrary> jack;
    std::function<void()> devicesChanged;
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, channelCount> inputPorts {}, outputPorts {};
    juce::BigInteger activeInputs, activeOutputs;
    juce::String lastError;
    bool deviceIsOpen = false;

    // What the process callback reads: the callback and the block length it was started with, changed only
    // while the lock is held.
    juce::SpinLock callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    int startedBlockLength = 0;

    std::atomic<int> xruns { 0 };
    std::atomic<bool> serverGone { false };
    std::atomic<bool> blockLengthNeedsRestart { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDevice)
};
