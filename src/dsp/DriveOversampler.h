// Runs a block at four times the host's rate and brings it back, for a stage that makes harmonics above Nyquist.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Two interpolating halves up and two decimating halves down, each a linear-phase FIR, so the delay is the same
    at every frequency and, with the half sample that a first-order antiderivative stage adds at the high rate,
    exactly latencySamples at the host's rate. The filters are designed relative to the host's rate, so they do
    the same job at every rate. The last filter down passes up to 0.45 of the host's rate and stops from its
    Nyquist frequency: harmonics just above Nyquist are the loudest ones a curve makes, and a filter whose
    transition band straddled Nyquist would fold them straight back. */
class DriveOversampler
{
public:
    static constexpr int factor = 4;

    // Lengths of the four filters, chosen with their attenuations in the .cpp; see latencySamples.
    static constexpr int firstUpLength = 53;
    static constexpr int secondUpLength = 33;
    static constexpr int firstDownLength = 16;
    static constexpr int lastDownLength = 177;

    /** The delay of up, a half-sample stage at the high rate, and down, at the host's rate. */
    static constexpr int latencySamples = (2 * (firstUpLength - 1) + (secondUpLength - 1) + 1
                                           + (firstDownLength - 1) + 2 * (lastDownLength - 1)) / (2 * factor);

    static_assert ((2 * (firstUpLength - 1) + (secondUpLength - 1) + 1 + (firstDownLength - 1)
                    + 2 * (lastDownLength - 1)) % (2 * factor) == 0,
                   "the filter lengths must add up to a whole number of samples at the host's rate");

    /** Sizes every buffer for blocks of up to spec.maximumBlockSize samples at the host's rate. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the filters' histories. */
    void reset() noexcept;

    /** Interpolates numSamples (at most the prepared size) of one channel; returns factor * numSamples samples
        at the high rate, which the caller may change in place before downsample reads them. */
    float* upsample (int channel, const float* input, int numSamples) noexcept;

    /** Brings the channel's high-rate samples from the last upsample back to numSamples at the host's rate. */
    void downsample (int channel, float* output, int numSamples) noexcept;

    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

private:
    // One filter's taps, and per channel its input: the history the filter needs, then the current block.
    struct HalfStage
    {
        std::vector<float> taps; // for decimation reversed; for interpolation two reversed phases, scaled by 2
        int history = 0;
        // Per interpolation phase, the run of taps that are not zero: a half-band filter's centre phase is a
        // single tap, which makes that half of the outputs a scaled copy.
        int firstTap[2] {}, tapCount[2] {};
        std::vector<float> runs[2]; // those runs, padded with zeros

        std::vector<std::vector<float>> inputs;
    };

    static void prepareInterpolator (HalfStage&, const std::vector<double>& prototype, int channels, int maxInput);
    static void prepareDecimator (HalfStage&, const std::vector<double>& prototype, int channels, int maxInput);
    static void interpolate (HalfStage&, int channel, int numInput, float* output) noexcept;
    static void decimate (HalfStage&, int channel, int numOutput, float* output) noexcept;
    static void keepHistory (HalfStage&, int channel, int numInput) noexcept;
    static void clearPadding (HalfStage&, float* samples, int numInput) noexcept;

    HalfStage firstUp, secondUp, firstDown, lastDown;
    int maximumBlockSize = 0;
};
