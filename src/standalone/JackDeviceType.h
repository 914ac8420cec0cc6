// JACK as one of the Standalone's audio device types, beside the ones JUCE offers.
#pragma once

#include "JackLibrary.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The "JACK" device type: one device, the JACK server the environment names (JACK_DEFAULT_SERVER) or the default
    one, listed while that server runs. A system without the JACK library, or with no server running, has the
    type with no device, and the device manager keeps to the others.

    Finding out whether a server runs means opening a client on it for a moment (asking JACK not to start one),
    which is what every JACK program does; the client has the program's name and no ports. */
class JackDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "JACK";

    /** clientName: what the device's client is called on the server (the program's name). */
    explicit JackDeviceType (const juce::String& clientName);

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** True when the last scan found a server. */
    bool serverRuns() const noexcept { return ! deviceNames.isEmpty(); }

private:
    void devicesChanged();

    juce::String clientName;
    std::shared_ptr<const JackLibrary> library;
    juce::StringArray deviceNames;
    bool libraryLookedFor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackDeviceType)
};
