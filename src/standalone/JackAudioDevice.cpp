#include "JackAudioDevice.h"

namespace
{
    // JACK's metadata key for the name a patchbay shows instead of the port's own (jack/metadata.h names it
    // JACK_METADATA_PRETTY_NAME, a variable of the library, which is not linked).
    constexpr const char* prettyNameKey = "http://jackaudio.org/metadata/pretty-name";
    constexpr std::array<const char*, JackAudioDevice::channelCount> inputPrettyNames { "Input left", "Input right" };
    constexpr std::array<const char*, JackAudioDevice::channelCount> outputPrettyNames { "Output left", "Output right" };
    constexpr std::array<const char*, JackAudioDevice::channelCount> channelNames { "Left", "Right" };

    int channelMask (const juce::BigInteger& channels)
    {
        return channels.getBitRangeAsInt (0, JackAudioDevice::channelCount);
    }
}

JackAudioDevice::JackAudioDevice (std::shared_ptr<const JackLibrary> library, const juce::String& deviceName,
                                  const juce::String& clientName, std::function<void()> onDevicesChanged)
    : juce::AudioIODevice (deviceName, "JACK"), jack (std::move (library)), devicesChanged (std::move (onDevicesChanged))
{
    client = jack->openClient (clientName);

    if (client == nullptr)
    {
        lastError = "No JACK server is running";
        return;
    }

    // Callbacks must be in place before the client is first activated; each looks at the device's state.
    jack->setProcessCallback (client, processCycle, this);
    jack->setBufferSizeCallback (client, blockLengthChanged, this);
    jack->setXRunCallback (client, xrunHappened, this);
    jack->onInfoShutdown (client, serverShutDown, this);

    for (int i = 0; i < channelCount; ++i)
    {
        inputPorts[(size_t) i] = jack->portRegister (client, inputPortNames[(size_t) i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputPorts[(size_t) i] = jack->portRegister (client, outputPortNames[(size_t) i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

        if (inputPorts[(size_t) i] == nullptr || outputPorts[(size_t) i] == nullptr)
        {
            lastError = "The JACK server refused the ports of " + getClientName();
            return;
        }

        if (jack->hasMetadata())
        {
            jack->setProperty (client, jack->portUuid (inputPorts[(size_t) i]), prettyNameKey, inputPrettyNames[(size_t) i], "text/plain");
            jack->setProperty (client, jack->portUuid (outputPorts[(size_t) i]), prettyNameKey, outputPrettyNames[(size_t) i], "text/plain");
        }
    }
}

JackAudioDevice::~JackAudioDevice()
{
    close();

    if (client == nullptr)
        return;

    // A client whose server has gone is left as it is: libjack would reach for the server's shared memory in
    // closing it (and crash), and its threads have ended with the server.
    if (! serverGone)
    {
        // Metadata belongs to the server, not to the client that set it: a restarted program would otherwise find
        // a property for every port it ever had.
        if (jack->hasMetadata())
            for (auto* port : { inputPorts[0], inputPorts[1], outputPorts[0], outputPorts[1] })
                if (port != nullptr)
                    jack->removeProperties (client, jack->portUuid (port));

        // Closing ends the client's threads, so nothing can post a message to this device after it.
        jack->clientClose (client);
    }

    cancelPendingUpdate();
}

juce::String JackAudioDevice::getClientName() const
{
    return client != nullptr ? juce::String::fromUTF8 (jack->getClientName (client)) : juce::String();
}

juce::StringArray JackAudioDevice::getOutputChannelNames()
{
    return { channelNames[0], channelNames[1] };
}

juce::StringArray JackAudioDevice::getInputChannelNames()
{
    return { channelNames[0], channelNames[1] };
}

juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    if (const auto rate = getCurrentSampleRate(); rate > 0)
        return { rate };

    return {};
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    if (const auto length = getCurrentBufferSizeSamples(); length > 0)
        return { length };

    return {};
}

int JackAudioDevice::getDefaultBufferSize()
{
    return getCurrentBufferSizeSamples();
}

juce::String JackAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                    double, int)
{
    // The server's rate and block length are the only ones there are; the device manager reads them back.
    close();

    if (client == nullptr || lastError.isNotEmpty())
        return lastError;

    if (serverGone)
        return lastError = "The JACK server has stopped";

    activeInputs = juce::BigInteger (channelMask (inputChannels));
    activeOutputs = juce::BigInteger (channelMask (outputChannels));

    if (jack->activate (client) != 0)
        return lastError = "The JACK server would not run " + getClientName();

    deviceIsOpen = true;
    connectToSystemPorts();
    return {};
}

void JackAudioDevice::connectToSystemPorts()
{
    // A system port's output is a capture (what the interface records), its input a playback.
    const auto connect = [this] (unsigned long systemDirection, const std::array<jack_port_t*, channelCount>& ours,
                                 const juce::BigInteger& active)
    {
        const auto** system = jack->getPorts (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | systemDirection);

        if (system == nullptr)
            return;

        for (int i = 0; i < channelCount && system[i] != nullptr; ++i)
        {
            if (! active[i])
                continue;

            const auto* ourPort = jack->portName (ours[(size_t) i]);

            if (systemDirection == JackPortIsOutput)
                jack->connect (client, system[i], ourPort);
            else
                jack->connect (client, ourPort, system[i]);
        }

        jack->freeMemory (system);
    };

    connect (JackPortIsOutput, inputPorts, activeInputs);
    connect (JackPortIsInput, outputPorts, activeOutputs);
}

void JackAudioDevice::close()
{
    stop();

    // Deactivating also disconnects every port, which the next open connects again.
    if (deviceIsOpen && ! serverGone)
        jack->deactivate (client);

    deviceIsOpen = false;
}

bool JackAudioDevice::isOpen()
{
    return deviceIsOpen;
}

void JackAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! deviceIsOpen || newCallback == callback)
        return;

    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    juce::AudioIODeviceCallback* previous = nullptr;

    {
        const juce::SpinLock::ScopedLockType lock (callbackLock);
        previous = std::exchange (callback, newCallback);
        startedBlockLength = getCurrentBufferSizeSamples();
    }

    if (previous != nullptr)
        previous->audioDeviceStopped();
}

void JackAudioDevice::stop()
{
    juce::AudioIODeviceCallback* previous = nullptr;

    {
        const juce::SpinLock::ScopedLockType lock (callbackLock);
        previous = std::exchange (callback, nullptr);
    }

    if (previous != nullptr)
        previous->audioDeviceStopped();
}

bool JackAudioDevice::isPlaying()
{
    return callback != nullptr;
}

juce::String JackAudioDevice::getLastError()
{
    return lastError;
}

int JackAudioDevice::getCurrentBufferSizeSamples()
{
    return client != nullptr && ! serverGone ? (int) jack->getBufferSize (client) : 0;
}

double JackAudioDevice::getCurrentSampleRate()
{
    return client != nullptr && ! serverGone ? (double) jack->getSampleRate (client) : 0.0;
}

int JackAudioDevice::getCurrentBitDepth()
{
    return 32;
}

juce::BigInteger JackAudioDevice::getActiveOutputChannels() const
{
    return activeOutputs;
}

juce::BigInteger JackAudioDevice::getActiveInputChannels() const
{
    return activeInputs;
}

int JackAudioDevice::latencyOf (const std::array<jack_port_t*, channelCount>& ports, jack_latency_callback_mode_t mode) const
{
    if (! deviceIsOpen || serverGone)
        return 0;

    jack_nframes_t latency = 0;

    for (auto* port : ports)
    {
        jack_latency_range_t range {};
        jack->portGetLatencyRange (port, mode, &range);
        latency = std::max (latency, range.max);
    }

    return (int) latency;
}

int JackAudioDevice::getOutputLatencyInSamples()
{
    return latencyOf (outputPorts, JackPlaybackLatency);
}

int JackAudioDevice::getInputLatencyInSamples()
{
    return latencyOf (inputPorts, JackCaptureLatency);
}

int JackAudioDevice::getXRunCount() const noexcept
{
    return xruns.load (std::memory_order_relaxed);
}

//==============================================================================
int JackAudioDevice::processCycle (jack_nframes_t frames, void* device)
{
    static_cast<JackAudioDevice*> (device)->process (frames);
    return 0;
}

void JackAudioDevice::process (jack_nframes_t frames) noexcept
{
    std::array<const float*, channelCount> inputs {};
    std::array<float*, channelCount> outputs {};
    int numInputs = 0, numOutputs = 0;

    // The active channels change only in open(), while the client is inactive and no cycle runs.
    for (int i = 0; i < channelCount; ++i)
    {
        if (activeInputs[i])
            inputs[(size_t) numInputs++] = static_cast<const float*> (jack->portGetBuffer (inputPorts[(size_t) i], frames));

        if (activeOutputs[i])
            outputs[(size_t) numOutputs++] = static_cast<float*> (jack->portGetBuffer (outputPorts[(size_t) i], frames));
    }

    const juce::SpinLock::ScopedTryLockType lock (callbackLock);

    // A block longer than the callback was prepared for comes between the server's change of block length and
    // the restart that follows it on the message thread.
    if (lock.isLocked() && callback != nullptr && (int) frames <= startedBlockLength)
    {
        callback->audioDeviceIOCallbackWithContext (inputs.data(), numInputs, outputs.data(), numOutputs, (int) frames, {});
        return;
    }

    for (int i = 0; i < numOutputs; ++i)
        juce::FloatVectorOperations::clear (outputs[(size_t) i], (int) frames);
}

int JackAudioDevice::blockLengthChanged (jack_nframes_t, void* device)
{
    // JACK calls this on a thread of its own that is not the audio thread, so it may post a message.
    auto& self = *static_cast<JackAudioDevice*> (device);
    self.blockLengthNeedsRestart = true;
    self.triggerAsyncUpdate();
    return 0;
}

int JackAudioDevice::xrunHappened (void* device)
{
    static_cast<JackAudioDevice*> (device)->xruns.fetch_add (1, std::memory_order_relaxed);
    return 0;
}

void JackAudioDevice::serverShutDown (jack_status_t, const char*, void* device)
{
    // No JACK function may be called from here; the client is closed from the message thread.
    auto& self = *static_cast<JackAudioDevice*> (device);
    self.serverGone = true;
    self.triggerAsyncUpdate();
}

void JackAudioDevice::handleAsyncUpdate()
{
    if (serverGone)
    {
        stop();
        deviceIsOpen = false;
        lastError = "The JACK server has stopped";
    }
    else if (! blockLengthNeedsRestart.exchange (false) || callback == nullptr
             || getCurrentBufferSizeSamples() == startedBlockLength)
    {
        return;
    }
    else
    {
        auto* running = callback;
        stop();
        start (running);
    }

    // Last: the device manager may close and delete this device in answer.
    if (devicesChanged != nullptr)
        devicesChanged();
}
