// Runs a processor over a whole buffer offline, in host-sized blocks, with settings from presets and by ID beforehand.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class OfflineRenderer
{
public:
    explicit OfflineRenderer (juce::AudioProcessor& processorToUse) : processor (processorToUse) {}

    /** Sets a parameter from text. Returns an error text, or an empty text on success; notes (such as a value
        clamped into the parameter's range or snapped to its step) are appended to notes. */
    juce::String setParameter (const juce::String& parameterID, const juce::String& valueText, juce::StringArray& notes);

    /** Restores the processor's state from a file: a preset (.rcp) or a host's saved state, which hold the same
        bytes. Returns an error text, or an empty text on success; on an error the processor is unchanged. */
    juce::String loadState (const juce::File& stateFile);

    /** Renders input (one or two channels) at sampleRate in blocks of blockSize samples, compensating the
        processor's latency as a host would: the result lines up with input and has its length. progress receives
        the fraction done after each block. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                     const std::function<void (double)>& progress = {});

    /** The parameter with this ID, or nullptr. */
    juce::RangedAudioParameter* findParameter (const juce::String& parameterID) const;

    /** Every parameter ID, in the host's order. */
    juce::StringArray getParameterIDs() const;

    /** A parameter's current value in its own units (decibels, drive type number, 0 or 1). */
    static double getPlainValue (const juce::RangedAudioParameter& parameter);

private:
    juce::AudioProcessor& processor;
};
