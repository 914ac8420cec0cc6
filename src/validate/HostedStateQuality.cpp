// The plug-in's rules for the property are its own (PluginProcessor.cpp); this side only writes what it accepts.
#include "HostedStateQuality.h"

#include "HostedStateBlock.h"
#include "core/StateReader.h"

namespace
{
    // Chooses the layout by the format name the instance reports, so hostState must come from this
    // same instance. Both apply and read come through here and thus look at the same bytes for a
    // given state. For a VST3 the identifier is handed over too, but the search makes no use of
    // it.
    std::optional<HostedStateBlock> findPluginBlock (const juce::AudioPluginInstance& instance,
                                                     const juce::MemoryBlock& hostState, juce::String& error)
    {
        const auto description = instance.getPluginDescription();

        // Refused here because the choice below takes whatever is not LV2 for a VST3.
        if (description.pluginFormatName != "VST3" && description.pluginFormatName != "LV2")
        {
            error = "no known state layout for a " + description.pluginFormatName + " plug-in";
            return std::nullopt;
        }

        // JUCE's LV2 hosting identifies a plug-in by its URI.
        return HostedStateBlock::find (description.pluginFormatName == "LV2" ? HostedStateBlock::Format::lv2
                                                                             : HostedStateBlock::Format::vst3,
                                       hostState, description.fileOrIdentifier, error);
    }

    // Used both to compare a tree with the block it was read from and to write the changed one, so
    // the comparison tests the very writer that makes the result.
    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }
}

std::optional<juce::MemoryBlock> HostedStateQuality::withQuality (const juce::MemoryBlock& pluginState, Quality quality)
{
    auto tree = StateReader::read (pluginState.getData(), pluginState.getSize());

    // Written back unchanged it must be the same bytes, or setting one property could move others.
    if (! tree.isValid() || toBytes (tree) != pluginState)
        return std::nullopt;

    // Standard is stored as the absence of the property, so going back from high removes it
    // instead of writing a second value. The null argument means no undo manager records the
    // change.
    if (quality == Quality::high)
        tree.setProperty (RavazazidAudioProcessor::driveQualityProperty, RavazazidAudioProcessor::driveQualityHigh, nullptr);
    else
        tree.removeProperty (RavazazidAudioProcessor::driveQualityProperty, nullptr);

    return toBytes (tree);
}

std::optional<HostedStateQuality::Quality> HostedStateQuality::readQuality (const juce::MemoryBlock& pluginState)
{
    const auto tree = StateReader::read (pluginState.getData(), pluginState.getSize());
    if (! tree.isValid())
        return std::nullopt;

    // A missing property gives a void value, which is not a string, so it reads as standard; so
    // does a string other than the one for high.
    const auto& value = tree[RavazazidAudioProcessor::driveQualityProperty];
    return value.isString() && value.toString() == RavazazidAudioProcessor::driveQualityHigh ? Quality::high
                                                                                               : Quality::standard;
}

// Every return before setStateInformation leaves the instance as it was. A failure reported after
// that call does not restore the earlier state.
juce::String HostedStateQuality::apply (juce::AudioPluginInstance& instance, Quality quality)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    juce::String error;
    const auto found = findPluginBlock (instance, hostState, error);
    if (! found.has_value())
        return error;

    const auto changed = withQuality (found->getPluginState(), quality);
    if (! changed.has_value())
        return "the plug-in's block in the host state is not one state tree as the plug-in writes it";

    auto switched = found->withPluginState (*changed);

    // The LV2 holds the quality in a control port too, which a host restoring a session in that quality holds.
    if (instance.getPluginDescription().pluginFormatName == "LV2")
    {
        // Works on the block that already holds the new plug-in state, so both changes reach the
        // instance in a single call. The number is written with one decimal: switching to high
        // turns "pset:value 0.0" into "pset:value 1.0".
        const auto withPort = HostedStateBlock::withLV2ControlValue (switched, "quality", quality == Quality::high ? 1.0f : 0.0f);
        if (! withPort.has_value())
            return "the LV2 host state holds no single value of the quality control";
        switched = *withPort;
    }

    instance.setStateInformation (switched.getData(), (int) switched.getSize());

    // A plug-in that ignored the block, or dropped the property, would leave the quality as it was.
    const auto now = read (instance, error);
    if (! now.has_value())
        return "after switching to " + getName (quality) + ": " + error;
    if (*now != quality)
        return "the state read back says " + getName (*now) + " after switching to " + getName (quality);

    return {};
}

std::optional<HostedStateQuality::Quality> HostedStateQuality::read (juce::AudioPluginInstance& instance, juce::String& error)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    return read (instance, hostState, error);
}

// Less strict than withQuality: the block must parse, but need not write back to the same bytes,
// so a quality can be readable in a block that apply would refuse to change.
std::optional<HostedStateQuality::Quality> HostedStateQuality::read (const juce::AudioPluginInstance& instance,
                                                                     const juce::MemoryBlock& hostState, juce::String& error)
{
    const auto found = findPluginBlock (instance, hostState, error);
    if (! found.has_value())
        return std::nullopt;

    const auto quality = readQuality (found->getPluginState());
    // readQuality gives no reason of its own, while a failed search has already set the error.
    if (! quality.has_value())
        error = "the plug-in's block in the host state is not one state tree";
    return quality;
}

// A parameter that carries no ID fails the cast and counts as an ordinary one. The identity check
// relies on this to let the control start away from its default.
bool HostedStateQuality::isQualityControl (const juce::AudioProcessorParameter& parameter)
{
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    return hosted != nullptr && hosted->getParameterID() == "sym:quality";
}
