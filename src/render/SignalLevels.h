// Peak and RMS of a whole buffer, as the renderer reports them for each file in and out.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class SignalLevels
{
public:
    /** Levels below this print as "-inf": silence, or nothing a 24-bit file could hold. */
    static constexpr double floorDb = -150.0;

    /** Peak over every channel; RMS over every sample of every channel. */
    static SignalLevels of (const juce::AudioBuffer<float>& audio);

    double getPeakDb() const noexcept { return toDb (peak); }
    double getRmsDb() const noexcept { return toDb (rms); }

    /** "peak -6.0 dBFS, RMS -21.3 dBFS". */
    juce::String describe() const;

private:
    static double toDb (double level) noexcept;
    static juce::String formatDb (double decibels);

    double peak = 0.0;
    double rms = 0.0;
};
