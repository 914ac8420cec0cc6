// The drive quality of a hosted instance, reached as a host reaches it: through the instance's state.
#pragma once

#include "core/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The quality is no parameter, only a property on the root of the plug-in's state tree, so a host switches it by
    handing back the state it got with that property changed. The change is made in the tree's own byte form, and
    only when that form reads back as the very bytes it came from, so nothing else of the state can move. The LV2
    also offers it as a control port, a setting of the session rather than of the sound over time (hosts are told
    not to automate it): a switch through the state sets that control's value in the host's state as well, as a
    session saved in that quality holds it, and the checks' random settings leave the control alone, so that every
    instance stays in the quality the run asked for. */
class HostedStateQuality
{
public:
    using Quality = RavazazidAudioProcessor::DriveQuality;

    /** The plug-in's own state block with the quality set on its root; nothing when the block is not one state
        tree as the plug-in writes it. */
    static std::optional<juce::MemoryBlock> withQuality (const juce::MemoryBlock& pluginState, Quality quality);

    /** The quality a block of the plug-in's own state holds; nothing when the block is not one state tree. */
    static std::optional<Quality> readQuality (const juce::MemoryBlock& pluginState);

    /** Switches a hosted instance (VST3 or LV2) through its host-side state and reads the state back to confirm.
        Returns an error text, empty on success. Message thread, as the formats ask of state calls. */
    static juce::String apply (juce::AudioPluginInstance& instance, Quality quality);

    /** The quality a hosted instance's state holds; nothing, with error set, when it cannot be told. */
    static std::optional<Quality> read (juce::AudioPluginInstance& instance, juce::String& error);

    /** The same, for a state block the host got from such an instance. */
    static std::optional<Quality> read (const juce::AudioPluginInstance& instance, const juce::MemoryBlock& hostState,
                                        juce::String& error);

    static juce::String getName (Quality quality) { return quality == Quality::high ? "high" : "standard"; }

    /** Whether a hosted parameter is the LV2's quality control (JUCE's LV2 hosting names a control port's
        parameter by the port's symbol, "quality" for this one). */
    static bool isQualityControl (const juce::AudioProcessorParameter& parameter);
};
