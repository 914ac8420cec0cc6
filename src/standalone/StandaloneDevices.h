// Which audio device the Standalone plays through, and JACK beside the device types JUCE offers.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The Standalone's choice of audio device at a start: the device the player chose in the audio settings, when it
    opens; otherwise JACK when a JACK server runs (in a JACK studio the sound card belongs to the server, and JACK
    is how the player means to patch the program); otherwise the first device JUCE finds, which on Linux is
    ALSA's default device (PipeWire's or PulseAudio's where one runs, the sound card otherwise). A choice made by
    default is not remembered, so the next start chooses afresh: JACK in the studio, ALSA on the road. */
class StandaloneDevices
{
public:
    /** Setup options that open no device. JUCE's Standalone window opens a device as soon as it is made, before
        JACK can be one of the types; it is given these, and openChosenOrDefault() opens the device afterwards. */
    static juce::AudioDeviceManager::AudioDeviceSetup noDeviceYet();

    /** On Linux, adds the JACK device type (with a client of this name) to the ones the manager has. */
    static void addJack (juce::AudioDeviceManager& manager, const juce::String& clientName);

    /** Opens the chosen setup (the device manager's saved state, or nullptr when the player never chose), or the
        default one as above. Returns what went wrong when no device opened, or an empty string. */
    static juce::String openChosenOrDefault (juce::AudioDeviceManager& manager, int inputChannels, int outputChannels,
                                             const juce::XmlElement* chosen);
};
