// Levels in double precision, so a long file's sum of squares loses nothing to rounding.
#include "SignalLevels.h"

#include <cmath>

// Measures a buffer in one pass for peak and sum of squares, keeps both results as linear levels,
// and converts them to decibels only when a getter or describe asks.
SignalLevels SignalLevels::of (const juce::AudioBuffer<float>& audio)
{
    SignalLevels levels;
    double sumOfSquares = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        const auto* samples = audio.getReadPointer (channel);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto sample = (double) samples[i];
            levels.peak = juce::jmax (levels.peak, std::abs (sample));
            sumOfSquares += sample * sample;
        }
    }

    const auto count = (double) audio.getNumChannels() * (double) audio.getNumSamples();
    // A buffer without channels or samples gives 0 here instead of dividing zero by zero.
    levels.rms = count > 0.0 ? std::sqrt (sumOfSquares / count) : 0.0;
    return levels;
}

double SignalLevels::toDb (double level) noexcept
{
    // A level of 0.5 gives -6.02 dB; 1e-8 would give -160, is raised to -150 and prints as "-inf".
    // Zero skips log10.
    return level > 0.0 ? juce::jmax (floorDb, 20.0 * std::log10 (level)) : floorDb;
}

juce::String SignalLevels::formatDb (double decibels)
{
    return decibels <= floorDb ? juce::String ("-inf") : juce::String (decibels, 1);
}

juce::String SignalLevels::describe() const
{
    return "peak " + formatDb (getPeakDb()) + " dBFS, RMS " + formatDb (getRmsDb()) + " dBFS";
}
