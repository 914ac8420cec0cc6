// The tone stage's magnitude response, measured by sending one impulse through a processor once it has settled.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class ToneResponse
{
public:
    /** 2^16 samples: 0.7 Hz between bins at 48 kHz, fine enough at the 20 Hz end of the plot. */
    static constexpr int fftOrder = 16;
    /** Longer than any level or blend ramp of the processor (0.05 s), so the impulse meets settled gains. */
    static constexpr double settleSeconds = 0.25;

    struct Point { double frequency, decibels; };

    /** Renders the impulse through processor (in one channel) and returns the gain in dB at each frequency. */
    static std::vector<Point> measure (juce::AudioProcessor& processor, double sampleRate, int blockSize,
                                       const std::vector<double>& frequencies);

    /** count frequencies spaced evenly on a logarithmic axis from low to high, both included. */
    static std::vector<double> logSpaced (double low, double high, int count);
};
