// The renderer's built-in demo material: a plucked chord over a drum hit, synthesised so no sample file is needed.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace DemoSignal
{
    constexpr double lengthSeconds = 4.0;

    /** Stereo, peaking near -6 dBFS; the same samples for the same rate on every run. */
    juce::AudioBuffer<float> make (double sampleRate);
}
