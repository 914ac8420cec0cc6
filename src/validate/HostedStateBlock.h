// The plug-in's own state inside the block a host gets from JUCE's hosting of the VST3 or the LV2, replaceable in place.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** A host reaches the plug-in's settings only through its whole state block, which the format's hosting code (and
    for the VST3, JUCE's plug-in wrapper) wraps in a layer of its own. This finds the plug-in's block inside those
    layers and puts another in its place, leaving every other byte of the layers as the host got them, so that what
    changes is only what the plug-in itself would read differently. An LV2 host's state also holds the values of the
    control ports, which a swapped block leaves as they were: the plug-in takes the block's values, since the ports
    do not move when a state is restored. */
class HostedStateBlock
{
public:
    enum class Format { vst3, lv2 };

    /** Finds the plug-in's block in a host's state. For LV2, pluginUri is the plug-in's URI, after which the
        plug-in names its state property. Gives nothing, with error set, when the host's block is not laid out as
        JUCE 7.0.5's hosting (with lilv for LV2) and the plug-in's wrappers write it. */
    static std::optional<HostedStateBlock> find (Format format, const juce::MemoryBlock& hostState,
                                                 const juce::String& pluginUri, juce::String& error);

    /** The block the plug-in wrote, as its setStateInformation will receive it. */
    const juce::MemoryBlock& getPluginState() const noexcept { return pluginState; }

    /** The host's state with replacement where the plug-in's block was; all else byte for byte as found. */
    juce::MemoryBlock withPluginState (const juce::MemoryBlock& replacement) const;

    /** An LV2 host's state with the value it holds for one control port replaced, as lilv writes a port's value
        (lv2:symbol, then pset:value); nothing when the state holds that port's value not exactly once. */
    static std::optional<juce::MemoryBlock> withLV2ControlValue (const juce::MemoryBlock& hostState,
                                                                 const juce::String& symbol, float value);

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
