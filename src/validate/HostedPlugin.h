// A built plug-in bundle (VST3 or LV2) loaded as a host loads it, able to make as many fresh instances as a check needs.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HostedPlugin
{
public:
    explicit HostedPlugin (const juce::File& bundle);
    ~HostedPlugin();

    /** Finds the plug-in in the bundle and nowhere else, loads its binary and keeps one instance alive, so that the
        code stays at one address for as long as this object lives. Returns an error text, or an empty text when
        exactly one plug-in was found and the binary loaded lies inside the bundle. Message thread. */
    juce::String load();

    /** A new instance, prepared by nobody yet; nullptr with error set when the format refuses. Message thread. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);

    juce::String getFormatName() const { return format != nullptr ? format->getName() : juce::String(); }
    const juce::File& getBundle() const noexcept { return bundle; }

    /** The plug-in's shared object as this process loaded it; empty before load() succeeds. */
    const juce::File& getLoadedBinary() const noexcept { return loadedBinary; }

    /** Every shared object in this process that exports the entry point of a plug-in of this bundle's format. */
    juce::Array<juce::File> findLoadedPluginBinaries() const;

private:
    juce::String findDescription();

    juce::File bundle;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> residentInstance;
    juce::File loadedBinary;
};
