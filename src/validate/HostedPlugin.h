// A built plug-in bundle (VST3 or LV2) as a host finds it, able to make as many fresh instances as a check needs.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HostedPlugin
{
public:
    explicit HostedPlugin (const juce::File& bundle);

    /** Scans the bundle; returns an error text, or an empty text when exactly the plug-in to check was found. */
    juce::String scan();

    /** A new instance, prepared by nobody yet; nullptr with error set when the format refuses. Message thread. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);

    juce::String getFormatName() const { return format != nullptr ? format->getName() : juce::String(); }
    const juce::File& getBundle() const noexcept { return bundle; }

private:
    juce::File bundle;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};
