// The four filters of the drive's oversampling, designed by the Kaiser window method when preparing.
#include "DriveOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
    // Stopband attenuations, set by measurement: at PreDrive +12 dB what still folds back in High is what the
    // curve makes above twice the host's rate, folded at the high rate itself; 10 dB more or less in any of
    // these moves that figure by less than 0.1 dB for every network at 1, 3 and 6 kHz, and each dB less
    // shortens the filters (the last one down is most of the cost) and the latency.
    constexpr double upAttenuationDb = 80.0;
    constexpr double downAttenuationDb = 60.0;
    constexpr double lastDownAttenuationDb = 70.0;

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

    // Every run of taps is padded with zeros to a whole number of this many, so that the sums need no tail.
    constexpr int smallLanes = 8;

    int paddedLength (int length) noexcept
    {
        return (length + smallLanes - 1) / smallLanes * smallLanes;
    }

    // Four independent vector sums, so that the multiplies and adds of successive taps overlap instead of each
    // waiting on the last; the long filter down spends most of the oversampling's time here.
    float dot (const float* taps, const float* samples, int length) noexcept
    {
       #if defined (__SSE2__)
        auto a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
        int i = 0;

        for (; i + 16 <= length; i += 16)
        {
            a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_loadu_ps (taps + i), _mm_loadu_ps (samples + i)));
            a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_loadu_ps (taps + i + 4), _mm_loadu_ps (samples + i + 4)));
            a2 = _mm_add_ps (a2, _mm_mul_ps (_mm_loadu_ps (taps + i + 8), _mm_loadu_ps (samples + i + 8)));
            a3 = _mm_add_ps (a3, _mm_mul_ps (_mm_loadu_ps (taps + i + 12), _mm_loadu_ps (samples + i + 12)));
        }

        for (; i < length; i += smallLanes)
        {
            a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_loadu_ps (taps + i), _mm_loadu_ps (samples + i)));
            a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_loadu_ps (taps + i + 4), _mm_loadu_ps (samples + i + 4)));
        }

        const auto sum = _mm_add_ps (_mm_add_ps (a0, a1), _mm_add_ps (a2, a3));
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, sum);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
       #else
        float sums[smallLanes] {};
        for (int i = 0; i < length; i += smallLanes)
            for (int k = 0; k < smallLanes; ++k)
                sums[k] += taps[i + k] * samples[i + k];

        float total = 0.0f;
        for (const auto sum : sums)
            total += sum;
        return total;
       #endif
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
                                               lastDownAttenuationDb),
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

    // A cutoff at a quarter of the rate zeroes every other tap but the centre, up to rounding in the design.
    const auto largest = std::abs (*std::max_element (prototype.begin(), prototype.end(),
                                                      [] (double a, double b) { return std::abs (a) < std::abs (b); }));
    for (auto& tap : stage.taps)
        if (std::abs (tap) < 1.0e-9 * largest)
            tap = 0.0f;

    for (int phase = 0; phase < 2; ++phase)
    {
        const auto* begin = stage.taps.data() + phase * phaseLength;
        int first = 0, last = phaseLength - 1;
        while (first < last && begin[first] == 0.0f)
            ++first;
        while (last > first && begin[last] == 0.0f)
            --last;
        stage.firstTap[phase] = first;
        stage.tapCount[phase] = last - first + 1;
    }

    // Padding each phase's run with zeros may reach past the phase, so the taps get room for it.
    for (int phase = 0; phase < 2; ++phase)
        if (stage.tapCount[phase] > 1)
        {
            std::vector<float> run (stage.taps.begin() + phase * phaseLength + stage.firstTap[phase],
                                    stage.taps.begin() + phase * phaseLength + stage.firstTap[phase] + stage.tapCount[phase]);
            stage.tapCount[phase] = paddedLength (stage.tapCount[phase]);
            run.resize ((size_t) stage.tapCount[phase], 0.0f);
            stage.runs[phase] = std::move (run);
        }
        else
        {
            stage.runs[phase].assign (1, stage.taps[(size_t) (phase * phaseLength + stage.firstTap[phase])]);
        }

    stage.history = phaseLength - 1;
    stage.inputs.assign ((size_t) channels, std::vector<float> ((size_t) (stage.history + maxInput + smallLanes), 0.0f));
}

void DriveOversampler::prepareDecimator (HalfStage& stage, const std::vector<double>& prototype, int channels,
                                         int maxInput)
{
    stage.taps.assign (prototype.rbegin(), prototype.rend());
    stage.history = (int) prototype.size() - 1;
    stage.tapCount[0] = paddedLength ((int) prototype.size());
    stage.taps.resize ((size_t) stage.tapCount[0], 0.0f);
    stage.inputs.assign ((size_t) channels, std::vector<float> ((size_t) (stage.history + maxInput + smallLanes), 0.0f));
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
    auto* samples = stage.inputs[(size_t) channel].data();
    clearPadding (stage, samples, numInput);
    for (int phase = 0; phase < 2; ++phase)
    {
        const auto first = stage.firstTap[phase], count = stage.tapCount[phase];
        const auto* taps = stage.runs[phase].data();
        const auto* from = samples + first;

        if (count == 1)
            for (int m = 0; m < numInput; ++m)
                output[2 * m + phase] = taps[0] * from[m];
        else
            for (int m = 0; m < numInput; ++m)
                output[2 * m + phase] = dot (taps, from + m, count);
    }
}

void DriveOversampler::decimate (HalfStage& stage, int channel, int numOutput, float* output) noexcept
{
    auto* samples = stage.inputs[(size_t) channel].data();
    clearPadding (stage, samples, 2 * numOutput);
    const auto length = stage.tapCount[0];

    for (int m = 0; m < numOutput; ++m)
        output[m] = dot (stage.taps.data(), samples + 2 * m, length);
}

void DriveOversampler::clearPadding (HalfStage& stage, float* samples, int numInput) noexcept
{
    // The padded taps are zero, but zero times a stale infinity from an earlier, longer block is not.
    std::fill (samples + stage.history + numInput, samples + stage.history + numInput + smallLanes, 0.0f);
}

void DriveOversampler::keepHistory (HalfStage& stage, int channel, int numInput) noexcept
{
    auto* samples = stage.inputs[(size_t) channel].data();
    std::memmove (samples, samples + numInput, sizeof (float) * (size_t) stage.history);
}
