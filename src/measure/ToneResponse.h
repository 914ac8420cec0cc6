// The tone stage's magnitude response, measured by sending one impulse through a processor once it has settled.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class ToneResponse
{
public:
    /** 2^16 samples of the response are read: 0.34 s at 192 kHz, by when the 20 Hz high-pass has decayed by far
        more than 200 dB. */
    static constexpr int responseOrder = 16;
    /** Longer than any level or blend ramp of the processor (0.05 s), so the impulse meets settled gains. */
    static constexpr double settleSeconds = 0.25;

    struct Point { double frequency, decibels; };

    /** Renders the impulse through processor (in one channel) and returns the gain in dB at each frequency, read off
        the response's transform at exactly that frequency (no bins, so no interpolation between them). */
    static std::vector<Point> measure (juce::AudioProcessor& processor, double sampleRate, int blockSize,
                                       const std::vector<double>& frequencies);

    /** count frequencies spaced evenly on a logarithmic axis from low to high, both included. */
    static std::vector<double> logSpaced (double low, double high, int count);
};
