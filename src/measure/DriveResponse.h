// The drive's transfer curve and harmonic spectrum, measured with a steady sine through a processor.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class DriveResponse
{
public:
    /** 2^16 samples hold a whole number of the sine's periods, so every harmonic falls exactly on a bin. */
    static constexpr int fftOrder = 16;
    /** Longer than any ramp of the processor and the decay of its 20 Hz high-pass, so the capture is steady. */
    static constexpr double settleSeconds = 0.5;
    /** Points kept of the transfer curve, in order of the sine's phase. */
    static constexpr int curvePoints = 2048;

    struct CurvePoint { double input, output; };

    struct Result
    {
        double frequency = 0.0;           // the sine's frequency, moved onto the FFT's grid
        std::vector<CurvePoint> transfer; // output sample against input sample over one period
        std::vector<double> harmonicsDb;  // level of harmonic 1, 2, ... in dBFS, up to maxHarmonics below Nyquist
        double nonHarmonicDb = 0.0;       // power at every frequency that is no harmonic, relative to the whole
        std::vector<double> spectrumDb;   // level of each bin from 0 to Nyquist in dBFS, on the same scale as harmonics
    };

    /** Power below this, relative to the whole output, reads as this: the float FFT's own rounding is near it. */
    static constexpr double nonHarmonicFloorDb = -150.0;

    /** Renders a sine of peak level levelDb (dBFS) at about frequency Hz through processor, in one channel. */
    static Result measure (juce::AudioProcessor& processor, double sampleRate, int blockSize, double levelDb,
                           double frequency, int maxHarmonics);
};
