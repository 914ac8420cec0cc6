// Offline rendering: settings by ID or from a saved state, then the file's own layout and rate, block by block.
#include "OfflineRenderer.h"

#include "core/StateReader.h"
#include "presets/ProcessorPresetManager.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
    // Accepts a number or an on/off word in any case. The whole trimmed text must be used up, so
    // "3 dB" fails; result may have been overwritten even when this returns false.
    bool parseNumber (const juce::String& text, double& result)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return false;

        const auto lower = trimmed.toLowerCase();

        if (lower == "true" || lower == "on")  { result = 1.0; return true; }
        if (lower == "false" || lower == "off") { result = 0.0; return true; }

        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        // strtod sets errno on a range error but does not reset it, so an old value would reject a
        // good number. It also accepts "inf" and "nan", which the isfinite test turns away.
        errno = 0;
        result = std::strtod (utf8.c_str(), &end);
        return end == utf8.c_str() + utf8.size() && errno == 0 && std::isfinite (result);
    }
}

juce::RangedAudioParameter* OfflineRenderer::findParameter (const juce::String& parameterID) const
{
    // The match is case-sensitive, and parameters that are not ranged are passed over because they
    // offer no ID or range through this type.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == parameterID)
                return ranged;

    return nullptr;
}

juce::StringArray OfflineRenderer::getParameterIDs() const
{
    juce::StringArray ids;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->getParameterID());

    return ids;
}

double OfflineRenderer::getPlainValue (const juce::RangedAudioParameter& parameter)
{
    // getValue gives the normalised 0 to 1 position; the parameter's own range maps it back to its
    // units.
    return (double) parameter.convertFrom0to1 (parameter.getValue());
}

// The ID and the text are both checked before the parameter is touched, so an error leaves it as
// it was. Clamping and snapping still count as success and only add notes.
juce::String OfflineRenderer::setParameter (const juce::String& parameterID, const juce::String& valueText,
                                            juce::StringArray& notes)
{
    auto* parameter = findParameter (parameterID);

    if (parameter == nullptr)
        return "unknown parameter ID \"" + parameterID + "\" (the IDs are \""
               + getParameterIDs().joinIntoString ("\", \"") + "\"; --list shows them with their ranges)";

    double value = 0.0;

    if (! parseNumber (valueText, value))
        return "value \"" + valueText + "\" for \"" + parameterID + "\" is not a number";

    const auto& range = parameter->getNormalisableRange();
    const auto clamped = juce::jlimit ((double) range.start, (double) range.end, value);

    if (clamped != value)
        notes.add ("\"" + parameterID + "\" = " + valueText + " is outside " + juce::String (range.start) + " .. "
                   + juce::String (range.end) + "; clamped to " + juce::String (clamped));

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) clamped));

    // The drive switch only has whole positions and the levels have a step: say so when the value moved.
    const auto applied = getPlainValue (*parameter);

    // The tolerance absorbs float rounding from the trip through 0 to 1 and grows with the value:
    // 0.0001 up to a magnitude of 1, 0.02 at 200.
    if (std::abs (applied - clamped) > 1.0e-4 * juce::jmax (1.0, std::abs (clamped)))
        notes.add ("\"" + parameterID + "\" = " + juce::String (clamped) + " is not one of its steps; set to "
                   + juce::String (applied));

    return {};
}

// Every check comes before setStateInformation, the only call here that alters the processor, so
// each error return leaves its settings alone.
juce::String OfflineRenderer::loadState (const juce::File& stateFile)
{
    const auto name = stateFile.getFullPathName().quoted();

    if (! stateFile.existsAsFile())
        return "preset file " + name + " does not exist";

    // Checked before the read, so an oversized file is never pulled into memory.
    if (stateFile.getSize() > ProcessorPresetManager::maxPresetFileBytes)
        return "preset file " + name + " is far too big to be a saved state of this plug-in";

    juce::MemoryBlock bytes;

    if (! stateFile.loadFileAsData (bytes))
        return "cannot read preset file " + name;

    const auto tree = StateReader::read (bytes.getData(), bytes.getSize());

    if (! tree.isValid())
        return "preset file " + name + " does not parse as a saved state";

    // The processor would take a tree of any type; a state saved by another plug-in is almost certainly a mistake.
    juce::MemoryBlock ownBytes;
    // The expected type is found by saving the processor's present state and parsing it back,
    // which avoids a second copy of the type name here.
    processor.getStateInformation (ownBytes);
    const auto ownType = StateReader::read (ownBytes.getData(), ownBytes.getSize()).getType();

    if (tree.getType() != ownType)
        return "preset file " + name + " holds a state of type \"" + tree.getType().toString() + "\", not \""
               + ownType.toString() + "\"";

    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    return {};
}

juce::AudioBuffer<float> OfflineRenderer::render (const juce::AudioBuffer<float>& input, double sampleRate,
                                                  int blockSize, const std::function<void (double)>& progress)
{
    const auto channels = input.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);

    // The layout is set before preparing, and latency is read only afterwards, since a processor
    // may work it out in prepareToPlay.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Like a host compensating the reported latency: the input runs on through that many samples of silence and
    // the output starts that much later, so it lines up with the input sample for sample.
    const auto latency = juce::jmax (0, processor.getLatencySamples());
    // With 1000 input samples, a latency of 64 and blocks of 512, total is 1064 and the blocks are
    // 512, 512 and 40.
    const auto total = input.getNumSamples() + latency;
    juce::AudioBuffer<float> output (channels, total);
    for (int c = 0; c < channels; ++c)
        output.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    // A new AudioBuffer's samples are uninitialised, so without this the tail would feed garbage
    // to the processor.
    output.clear (input.getNumSamples(), latency);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, total - start);

        // Point a buffer at the output in place: the processor works on exactly the host's block length.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), channels, start, length);
        processor.processBlock (view, midi);
        // Drops any events the processor left behind, which would otherwise enter the next block
        // as input.
        midi.clear();

        // The last block reports exactly 1.0. With a total of 0 the loop never runs, so there is
        // no division by zero and no progress call.
        if (progress)
            progress ((double) (start + length) / (double) total);
    }

    processor.releaseResources();

    if (latency == 0)
        return output;

    // Drops the first latency samples: with a latency of 64, output sample 64 becomes sample 0,
    // and the length is the input's again.
    juce::AudioBuffer<float> aligned (channels, input.getNumSamples());
    for (int c = 0; c < channels; ++c)
        aligned.copyFrom (c, 0, output, c, latency, input.getNumSamples());
    return aligned;
}
