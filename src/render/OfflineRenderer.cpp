// Offline rendering: bus layout from the file's channels, preparation at the file's rate, block by block.
#include "OfflineRenderer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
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
        errno = 0;
        result = std::strtod (utf8.c_str(), &end);
        return end == utf8.c_str() + utf8.size() && errno == 0 && std::isfinite (result);
    }
}

juce::RangedAudioParameter* OfflineRenderer::findParameter (const juce::String& parameterID) const
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == parameterID)
                return ranged;

    return nullptr;
}

juce::String OfflineRenderer::setParameter (const juce::String& parameterID, const juce::String& valueText,
                                            juce::StringArray& notes)
{
    auto* parameter = findParameter (parameterID);

    if (parameter == nullptr)
        return "unknown parameter ID \"" + parameterID + "\"";

    double value = 0.0;

    if (! parseNumber (valueText, value))
        return "value \"" + valueText + "\" for \"" + parameterID + "\" is not a number";

    const auto& range = parameter->getNormalisableRange();
    const auto clamped = juce::jlimit ((double) range.start, (double) range.end, value);

    if (clamped != value)
        notes.add ("\"" + parameterID + "\" = " + valueText + " is outside " + juce::String (range.start) + " .. "
                   + juce::String (range.end) + "; clamped to " + juce::String (clamped));

    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) clamped));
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

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    const auto total = input.getNumSamples();

    for (int start = 0; start < total; start += blockSize)
    {
        const auto length = juce::jmin (blockSize, total - start);

        // Point a buffer at the output in place: the processor works on exactly the host's block length.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), channels, start, length);
        processor.processBlock (view, midi);
        midi.clear();

        if (progress)
            progress ((double) (start + length) / (double) total);
    }

    processor.releaseResources();
    return output;
}
