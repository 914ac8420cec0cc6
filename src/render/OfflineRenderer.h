// Runs a processor over a whole buffer offline, in host-sized blocks, with parameters set by ID beforehand.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class OfflineRenderer
{
public:
    explicit OfflineRenderer (juce::AudioProcessor& processorToUse) : processor (processorToUse) {}

    /** Sets a parameter from text. Returns an error text, or an empty text on success; notes (such as a value
        clamped into the parameter's range) are appended to notes. */
    juce::String setParameter (const juce::String& parameterID, const juce::String& valueText, juce::StringArray& notes);

    /** Renders input (one or two channels) at sampleRate in blocks of blockSize samples. progress receives the
        fraction done after each block. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                     const std::function<void (double)>& progress = {});

    /** The parameter with this ID, or nullptr. */
    juce::RangedAudioParameter* findParameter (const juce::String& parameterID) const;

private:
    juce::AudioProcessor& processor;
};
