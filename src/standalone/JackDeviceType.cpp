#include "JackDeviceType.h"

#include "JackAudioDevice.h"

#include <cstdlib>

namespace
{
    juce::String serverDeviceName()
    {
        // The server a client opens on: the one JACK_DEFAULT_SERVER names, otherwise JACK's "default".
        const auto* named = std::getenv ("JACK_DEFAULT_SERVER");
        const juce::String server = named != nullptr && *named != 0 ? juce::String::fromUTF8 (named) : "default";
        return "JACK server (" + server + ")";
    }
}

JackDeviceType::JackDeviceType (const juce::String& name) : juce::AudioIODeviceType (typeName), clientName (name) {}

void JackDeviceType::scanForDevices()
{
    deviceNames.clear();

    if (! std::exchange (libraryLookedFor, true))
        library = JackLibrary::load();

    if (library == nullptr)
        return;

    if (auto* probe = library->openClient (clientName))
    {
        library->clientClose (probe);
        deviceNames.add (serverDeviceName());
    }
}

juce::StringArray JackDeviceType::getDeviceNames (bool) const
{
    return deviceNames;
}

int JackDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return device != nullptr ? deviceNames.indexOf (device->getName()) : -1;
}

bool JackDeviceType::hasSeparateInputsAndOutputs() const
{
    return false;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto& name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;

    if (library == nullptr || ! deviceNames.contains (name))
        return nullptr;

    return new JackAudioDevice (library, name, clientName, [this] { devicesChanged(); });
}

void JackDeviceType::devicesChanged()
{
    scanForDevices();
    callDeviceChangeListeners();
}
