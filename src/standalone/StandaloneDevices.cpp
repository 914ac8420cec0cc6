#include "StandaloneDevices.h"

#if JUCE_LINUX
 #include "JackDeviceType.h"
#endif

namespace
{
    // No device type lists a device of this name.
    constexpr const char* noDeviceName = "(no device until the device types are complete)";

    bool hasDevices (const juce::AudioIODeviceType& type)
    {
        return ! type.getDeviceNames (false).isEmpty() || ! type.getDeviceNames (true).isEmpty();
    }

    bool jackServerRuns (juce::AudioDeviceManager& manager)
    {
       #if JUCE_LINUX
        for (auto* type : manager.getAvailableDeviceTypes())
            if (auto* jack = dynamic_cast<JackDeviceType*> (type))
                return jack->serverRuns();
       #else
        juce::ignoreUnused (manager);
       #endif
        return false;
    }
}

juce::AudioDeviceManager::AudioDeviceSetup StandaloneDevices::noDeviceYet()
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.inputDeviceName = setup.outputDeviceName = noDeviceName;
    return setup;
}

void StandaloneDevices::addJack (juce::AudioDeviceManager& manager, const juce::String& clientName)
{
   #if JUCE_LINUX
    // The manager makes JUCE's own types the first time they are asked for; a type added later is not scanned.
    manager.getAvailableDeviceTypes();
    auto jack = std::make_unique<JackDeviceType> (clientName);
    jack->scanForDevices();
    manager.addAudioDeviceType (std::move (jack));
   #else
    juce::ignoreUnused (manager, clientName);
   #endif
}

juce::String StandaloneDevices::openChosenOrDefault (juce::AudioDeviceManager& manager, int inputChannels,
                                                     int outputChannels, const juce::XmlElement* chosen)
{
    // A chosen setup that no longer opens stays the saved choice (the manager keeps it as its explicit setup),
    // for the day its device is back; this start takes the default.
    if (chosen != nullptr)
    {
        const auto error = manager.initialise (inputChannels, outputChannels, chosen, false);

        if (error.isEmpty() && manager.getCurrentAudioDevice() != nullptr)
            return {};
    }

    juce::String error;
    const auto* jackTypeName = "JACK";

    if (jackServerRuns (manager) && manager.getCurrentAudioDeviceType() != jackTypeName)
    {
        manager.setCurrentAudioDeviceType (jackTypeName, false);

        if (manager.getCurrentAudioDevice() != nullptr)
            return {};
    }

    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == jackTypeName || ! hasDevices (*type))
            continue;

        // Switching types opens the new type's default device; the type already current is opened afresh.
        if (manager.getCurrentAudioDeviceType() != type->getTypeName())
            manager.setCurrentAudioDeviceType (type->getTypeName(), false);
        else
            error = manager.initialise (inputChannels, outputChannels, nullptr, false);

        if (manager.getCurrentAudioDevice() != nullptr)
            return {};
    }

    return error.isNotEmpty() ? error : juce::String ("No audio device could be opened");
}
