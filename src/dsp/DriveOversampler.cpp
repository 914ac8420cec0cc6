// The four filters of the drive's oversampling, designed by the Kaiser window method when preparing.
#include "DriveOversampler.h"

#include <cmath>
#include <cstring>

namespace
{
    // Stopband attenuations. Up, the filters only keep the images of the input out of the curve, which sees at
    // most a few dB more than the input; down, the last filter decides how much of what the curve made above the
    // host's Nyquist frequency folds back, the figure the quality setting exists for.
    constexpr double upAttenuationDb = 100.0;
    constexpr double downAttenuationDb = 90.0;

    // Edges as fractions of the host's rate. The first filter up passes to 0.4 and stops from 0.6, short enough
    // to keep the latency small; anything it lets through above 0.45 the last filter down removes anyway.
    constexpr double hostNyquist = 0.5;
    constexpr double lastDownPassEdge = 0.45;

    /** A linear-phase low-pass of the given length with its -6 dB point at cutoff (cycles per sample), windowed
        for attenuationDb, scaled to unity gain at DC. */
    std::vector<double> kaiserLowPass (int length, double cutoff, double attenuationDb)
    {
        const auto beta = 0.1102 * (attenuationDb - 8.7);
        const auto centre = 0.5 * (length - 1);
        std::vector<double> taps ((size_t) length);
        double sum = 0.0;

        for (int n = 0; n < length; ++n)
        {
            const auto t = n - centre;
            const auto sinc = t == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::twoPi * cutoff * t)
                                                   / (juce::MathConstants<double>::pi * 2.0 * cutoff * t);
            const auto r = length > 1 ? t / centre : 0.0;
            const auto window = std::cyl_bessel_i (0.0, beta * std::sqrt (juce::jmax (0.0, 1.0 - r * r)))
                                / std::cyl_bessel_i (0.0, beta);
            taps[(size_t) n] = sinc * window;
            sum += taps[(size_t) n];
        }

        for (auto& tap : taps)
            tap /= sum;

        return taps;
    }

    // Eight independent sums, which the compiler turns into vector operations without reordering one sum.
    float dot (const float* taps, const float* samples, int length) noexcept
    {
        constexpr int lanes = 8;
        float sums[lanes] {};
        int i = 0;

        for (; i + lanes <= length; i += lanes)
            for (int k = 0; k < lanes; ++k)
                sums[k] += taps[i + k] * samples[i + k];

        float total = 0.0f;
        for (; i < length; ++i)
            total += taps[i] * samples[i];

        for (int k = 0; k < lanes; ++k)
            total += sums[k];

        return total;
    }
}

void DriveOversampler::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto channels = (int) spec.numChannels;
    maximumBlockSize = juce::jmax (1, (int) spec.maximumBlockSize);

    // Cutoffs in cycles per sample at each filter's own rate: the host's rate times 2 or 4.
    prepareInterpolator (firstUp, kaiserLowPass (firstUpLength, hostNyquist / 2.0, upAttenuationDb),
                         channels, maximumBlockSize);
    prepareInterpolator (secondUp, kaiserLowPass (secondUpLength, 1.0 / factor, upAttenuationDb),
                         channels, 2 * maximumBlockSize);
    prepareDecimator (firstDown, kaiserLowPass (firstDownLength, 1.0 / factor, downAttenuationDb),
                      channels, factor * maximumBlockSize);
    prepareDecimator (lastDown, kaiserLowPass (lastDownLength, 0.5 * (lastDownPassEdge + hostNyquist) / 2.0,
                                               downAttenuationDb),
                      channels, 2 * maximumBlockSize);
}

void DriveOversampler::prepareInterpolator (HalfStage& stage, const std::vector<double>& prototype, int channels,
                                            int maxInput)
{
    // Zero-stuffing keeps every other sample, so each phase carries twice the gain; an odd prototype is padded
    // with a zero so both phases have the same length.
    const auto phaseLength = ((int) prototype.size() + 1) / 2;
    stage.taps.assign ((size_t) (2 * phaseLength), 0.0f);

    for (int phase = 0; phase < 2; ++phase)
        for (int i = 0; i < phaseLength; ++i)
        {
            const auto k = (size_t) (2 * (phaseLength - 1 - i) + phase);
            stage.taps[(size_t) (phase * phaseLength + i)] = k < prototype.size() ? (float) (2.0 * prototype[k]) : 0.0f;
        }

    stage.history = phaseLength - 1;
    stage.inputs.assign ((size_t) channels, std::vector<float> ((size_t) (stage.history + maxInput), 0.0f));
}

void DriveOversampler::prepareDecimator (HalfStage& stage, const std::vector<double>& prototype, int channels,
                                         int maxInput)
{
    stage.taps.assign (prototype.rbegin(), prototype.rend());
    stage.history = (int) prototype.size() - 1;
    stage.inputs.assign ((size_t) channels, std::vector<float> ((size_t) (stage.history + maxInput), 0.0f));
}

void DriveOversampler::reset() noexcept
{
    for (auto* stage : { &firstUp, &secondUp, &firstDown, &lastDown })
        for (auto& input : stage->inputs)
            std::fill (input.begin(), input.end(), 0.0f);
}

float* DriveOversampler::upsample (int channel, const float* input, int numSamples) noexcept
{
    auto& firstInput = firstUp.inputs[(size_t) channel];
    std::memcpy (firstInput.data() + firstUp.history, input, sizeof (float) * (size_t) numSamples);

    auto* middle = secondUp.inputs[(size_t) channel].data() + secondUp.history;
    interpolate (firstUp, channel, numSamples, middle);
    keepHistory (firstUp, channel, numSamples);

    auto* high = firstDown.inputs[(size_t) channel].data() + firstDown.history;
    interpolate (secondUp, channel, 2 * numSamples, high);
    keepHistory (secondUp, channel, 2 * numSamples);

    return high;
}

void DriveOversampler::downsample (int channel, float* output, int numSamples) noexcept
{
    auto* middle = lastDown.inputs[(size_t) channel].data() + lastDown.history;
    decimate (firstDown, channel, 2 * numSamples, middle);
    keepHistory (firstDown, channel, factor * numSamples);

    decimate (lastDown, channel, numSamples, output);
    keepHistory (lastDown, channel, 2 * numSamples);
}

void DriveOversampler::interpolate (HalfStage& stage, int channel, int numInput, float* output) noexcept
{
    const auto* samples = stage.inputs[(size_t) channel].data();
    const auto phaseLength = stage.history + 1;
    const auto* even = stage.taps.data();
    const auto* odd = even + phaseLength;

    for (int m = 0; m < numInput; ++m)
    {
        output[2 * m] = dot (even, samples + m, phaseLength);
        output[2 * m + 1] = dot (odd, samples + m, phaseLength);
    }
}

void DriveOversampler::decimate (HalfStage& stage, int channel, int numOutput, float* output) noexcept
{
    const auto* samples = stage.inputs[(size_t) channel].data();
    const auto length = (int) stage.taps.size();

    for (int m = 0; m < numOutput; ++m)
        output[m] = dot (stage.taps.data(), samples + 2 * m, length);
}

void DriveOversampler::keepHistory (HalfStage& stage, int channel, int numInput) noexcept
{
    auto* samples = stage.inputs[(size_t) channel].data();
    std::memmove (samples, samples + numInput, sizeof (float) * (size_t) stage.history);
}
