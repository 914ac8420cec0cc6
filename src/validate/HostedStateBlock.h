// The plug-in's own state inside the block a host gets from JUCE's hosting of a VST3 or LV2, replaceable in place.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** A host reaches the plug-in's settings only through its whole state block, which the format's hosting code and
    JUCE's plug-in wrapper each wrap in a layer of their own. This finds the plug-in's block inside those layers and
    puts another in its place, leaving every byte of the layers as the host got them, so that what changes is only
    what the plug-in itself would read differently. */
class HostedStateBlock
{
public:
    enum class Format { vst3, lv2 };

    /** Finds the plug-in's block in a host's state. For LV2, pluginUri is the plug-in's URI, under which JUCE's
        wrapper stores the block. Gives nothing, with error set, when the host's block is not laid out as JUCE
        7.0.5's hosting and wrappers write it. */
    static std::optional<HostedStateBlock> find (Format format, const juce::MemoryBlock& hostState,
                                                 const juce::String& pluginUri, juce::String& error);

    /** The block the plug-in wrote, as its setStateInformation will receive it. */
    const juce::MemoryBlock& getPluginState() const noexcept { return pluginState; }

    /** The host's state with replacement where the plug-in's block was; all else byte for byte as found. */
    juce::MemoryBlock withPluginState (const juce::MemoryBlock& replacement) const;

private:
    HostedStateBlock (Format, juce::MemoryBlock before, juce::MemoryBlock pluginState, juce::MemoryBlock wrapperTail,
                      juce::MemoryBlock after);

    static std::optional<HostedStateBlock> findInVST3 (const juce::MemoryBlock& hostState, juce::String& error);
    static std::optional<HostedStateBlock> findInLV2 (const juce::MemoryBlock& hostState, const juce::String& pluginUri,
                                                      juce::String& error);

    Format format;
    juce::MemoryBlock before;      // the host's bytes up to the encoded text that holds the plug-in's block
    juce::MemoryBlock pluginState;
    juce::MemoryBlock wrapperTail; // what the wrapper adds after the plug-in's block, inside the same encoded text
    juce::MemoryBlock after;       // the host's bytes from the end of that encoded text on
};
