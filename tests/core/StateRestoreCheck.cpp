// The rules every state restore must keep, whatever the bytes: shared by the test suite and the fuzz target.
#include "StateRestoreCheck.h"

#include "core/StateReader.h"
#include "presets/ProcessorPresetManager.h"

#include <cmath>

namespace
{
    // getMemoryBlock copies just the bytes written so far, so this stream needs no flush before
    // its result is compared.
    juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    // Compared in their written form, where a NaN equals itself.
    bool sameValue (const juce::var& a, const juce::var& b)
    {
        // The written form also carries the type of the value, so an int 1 and a double 1.0 count
        // as different here, although comparing the two vars directly would call them equal.
        juce::MemoryOutputStream first, second;
        a.writeToStream (first);
        b.writeToStream (second);
        return first.getMemoryBlock() == second.getMemoryBlock();
    }
}

// The processor is used through a reference and must outlive this object. The scratch file is only
// named here; loadAsPreset writes it and replaces its content on every call.
StateRestoreCheck::StateRestoreCheck (RavazazidAudioProcessor& p, const juce::File& scratchFolder)
    : processor (p), presetFile (scratchFolder.getChildFile ("fuzzed.rcp"))
{
}

// Looks only at the direct children whose id names a parameter of the processor, so a NaN under an
// unknown id does not count. Infinity does not count either; such a tree goes on to the rules for
// accepted blocks.
bool StateRestoreCheck::holdsParameterValueThatIsNotANumber (const juce::ValueTree& tree) const
{
    for (const auto& child : tree)
        if (processor.getValueTreeState().getParameter (child["id"].toString()) != nullptr
            && child.hasProperty ("value") && std::isnan ((float) child["value"]))
            return true;

    return false;
}

std::vector<float> StateRestoreCheck::parameterValues() const
{
    std::vector<float> values;
    // The values are in the parameters' own units, not 0 to 1. The cast is unchecked, so every
    // parameter of the processor must be a RangedAudioParameter.
    for (auto* parameter : processor.getParameters())
        values.push_back (static_cast<juce::RangedAudioParameter*> (parameter)->convertFrom0to1 (parameter->getValue()));
    return values;
}

juce::MemoryBlock StateRestoreCheck::currentState()
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Returns an empty string when every rule held, otherwise the first one broken. Both snapshots
// must be taken before the restore, as checkAfter measures a refusal against them.
std::string StateRestoreCheck::restore (const void* data, size_t numBytes)
{
    const auto stateBefore = currentState();
    const auto valuesBefore = parameterValues();
    processor.setStateInformation (data, (int) numBytes);
    return checkAfter (data, numBytes, stateBefore, valuesBefore);
}

std::string StateRestoreCheck::loadAsPreset (const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return {}; // an empty file cannot be written (JUCE deletes it instead)

    if (! presetFile.replaceWithData (data, numBytes))
        return "could not write the scratch preset file";

    const auto stateBefore = currentState();
    const auto valuesBefore = parameterValues();

    // The loader has to report success even when the content is malformed, as long as the file can
    // be read. Whether the bytes were rightly taken or refused is left to checkAfter.
    if (! processor.getPresetManager().loadPresetFile (presetFile))
        return "a readable preset file was refused";

    return checkAfter (data, numBytes, stateBefore, valuesBefore);
}

std::string StateRestoreCheck::checkAfter (const void* data, size_t numBytes, const juce::MemoryBlock& stateBefore,
                                           const std::vector<float>& valuesBefore)
{
    // The range rule comes first because it holds for accepted and refused blocks alike. Only
    // after it does the outcome of reading the bytes decide which other rules apply.
    const auto valuesAfter = parameterValues();

    for (size_t i = 0; i < valuesAfter.size(); ++i)
    {
        const auto& range = static_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) i])->getNormalisableRange();
        const auto value = processor.getValueTreeState().getRawParameterValue (
            static_cast<juce::RangedAudioParameter*> (processor.getParameters()[(int) i])->paramID)->load();

        // The finite test is needed beside the bounds: a NaN compares false with both ends of the
        // range and would pass them.
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return "parameter " + std::to_string (i) + " left its range: " + std::to_string (value);
    }

    const auto tree = StateReader::read (data, numBytes);
    // Runs only when called, at either of two places below: for bytes that are no valid tree, and
    // for a valid tree holding a NaN parameter value. State and parameter values are compared
    // separately, so a change in just one of them is still reported.
    const auto expectRefusal = [&]() -> std::string
    {
        if (currentState() != stateBefore)
            return "a refused block changed the state";

        if (valuesAfter != valuesBefore)
            return "a refused block changed a parameter";

        return {};
    };

    if (! tree.isValid())
        return expectRefusal();

    // Accepted blocks are exactly what JUCE's writer makes, so writing the tree gives the block back, and JUCE's
    // own reader (safe on such a block) sees the same tree. Trees are compared in their written form, where a
    // NaN equals itself.
    const juce::MemoryBlock block (data, numBytes);

    if (bytesOf (tree) != block)
        return "an accepted block does not write back to the same bytes";

    if (bytesOf (juce::ValueTree::readFromData (data, numBytes)) != block)
        return "JUCE's reader sees a different tree in an accepted block";

    // Such a tree is well formed, so it has to pass the two byte comparisons above first, yet the
    // processor must refuse it as a whole rather than skip the one parameter.
    if (holdsParameterValueThatIsNotANumber (tree))
        return expectRefusal();

    const auto& state = processor.getValueTreeState().state;

    // The drive quality's property stays only when it holds the one value High writes; any other is dropped.
    auto expected = tree.createCopy();
    const juce::Identifier quality (RavazazidAudioProcessor::driveQualityProperty);
    // A missing property reads as void, which is not a string, so it gives false. The type is
    // tested as well as the text, so a value of another type does not count even if it converts to
    // the same text.
    const auto keepsHigh = expected[quality].isString() && expected[quality].toString() == RavazazidAudioProcessor::driveQualityHigh;

    // The removal works on a deep copy, since a plain copy of a ValueTree would share its data
    // with tree.
    if (expected.hasProperty (quality) && ! keepsHigh)
        expected.removeProperty (quality, nullptr);

    // This must hold in both directions: a tree without the property has to leave the quality off
    // high, even if an earlier restore had set it.
    if ((processor.getDriveQuality() == RavazazidAudioProcessor::DriveQuality::high) != keepsHigh)
        return "the drive quality does not follow the accepted tree";

    if (state.getType() != expected.getType() || state.getNumProperties() != expected.getNumProperties())
        return "the restored state is not the accepted tree";

    // Matching by index makes the order of the properties part of the rule, and the equal counts
    // checked above rule out extra ones in the state.
    for (int i = 0; i < expected.getNumProperties(); ++i)
    {
        const auto property = expected.getPropertyName (i);

        if (state.getPropertyName (i) != property || ! sameValue (state[property], expected[property]))
            return "the restored state has other root properties than the accepted tree";
    }

    return {};
}
