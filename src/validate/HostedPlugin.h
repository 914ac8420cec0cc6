// A built plug-in bundle (VST3 or LV2) loaded as a host loads it, able to make as many fresh instances as a check needs.
#pragma once

#include "HostedStateQuality.h"

#include <juce_audio_processors/juce_audio_processors.h>

class HostedPlugin
{
public:
    using Quality = HostedStateQuality::Quality;

    /** Every instance made is switched to the given drive quality before anyone else sees it. */
    explicit HostedPlugin (const juce::File& bundle, Quality quality = Quality::standard);
    ~HostedPlugin();

    /** Finds the plug-in in the bundle and nowhere else, loads its binary and keeps one instance alive, so that the
        code stays at one address for as long as this object lives. Returns an error text, or an empty text when
        exactly one plug-in was found, the binary loaded lies inside the bundle and an instance reports the latency
        of the quality asked for. Message thread. */
    juce::String load();

    /** A new instance in the quality asked for, prepared by nobody yet; nullptr with error set when the format
        refuses or the quality could not be set. Message thread. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);

    /** Sets the instance's rate and block size and prepares it to play; JUCE's LV2 hosting makes the plug-in's
        instance anew here. Message thread. */
    void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize) const;

    Quality getQuality() const noexcept { return quality; }

    /** Whether what the plug-in prints on standard output while it is found, made and prepared reaches this
        process's own (DirazozU2 prints a summary of each network it builds); hidden unless asked for, so that a
        command's report is not buried under them. */
    void setPluginOutputShown (bool shouldBeShown) noexcept { pluginOutputShown = shouldBeShown; }

    /** The latency an instance in this quality must report once prepared and run. */
    int getExpectedLatencySamples() const noexcept;

    juce::String getFormatName() const { return format != nullptr ? format->getName() : juce::String(); }
    const juce::File& getBundle() const noexcept { return bundle; }

    /** The plug-in's shared object as this process loaded it; empty before load() succeeds. */
    const juce::File& getLoadedBinary() const noexcept { return loadedBinary; }

    /** Every shared object in this process that exports the entry point of a plug-in of this bundle's format. */
    juce::Array<juce::File> findLoadedPluginBinaries() const;

private:
    juce::String findDescription();
    juce::String checkLatency (juce::AudioPluginInstance& instance) const;

    juce::File bundle;
    Quality quality;
    bool pluginOutputShown = false;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> residentInstance;
    juce::File loadedBinary;
};
