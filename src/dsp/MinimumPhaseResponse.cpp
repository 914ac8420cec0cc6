// Magnitude read at the new rate's frequencies, minimum phase from the folded real cepstrum, cut to length.
#include "MinimumPhaseResponse.h"

#include "FftwPlanner.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace
{
    // The cepstrum of a finite magnitude response is infinitely long; transforms this many times the response's
    // length keep what folds back onto it (time aliasing) below float rounding for the band responses, whose
    // cepstra decay fast. Preparation at 192 kHz spends most of its time here, so no more than that.
    constexpr int cepstrumOversampling = 4;
    // The original's spectrum is read on a grid this many times finer than its length needs, so that reading it
    // between grid points by linear interpolation of the decibels is exact to far under 0.001 dB.
    constexpr int spectrumOversampling = 8;
    // A magnitude of exactly 0 has no logarithm; no band response comes near this.
    constexpr double smallestMagnitude = 1.0e-12;

    int nextPowerOfTwo (int n)
    {
        int p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    /** Natural logarithm of the magnitude of the zero-padded original's spectrum at size / 2 + 1 bins. */
    std::vector<double> logMagnitudeSpectrum (const std::vector<float>& response, int size)
    {
        std::vector<double> padded ((size_t) size, 0.0);
        std::copy (response.begin(), response.end(), padded.begin());
        const auto spectrum = FftwPlanner::forward (padded);

        std::vector<double> logMagnitude (spectrum.size());
        std::transform (spectrum.begin(), spectrum.end(), logMagnitude.begin(),
                        [] (std::complex<double> bin)
                        {
                            // Half the logarithm of the squared magnitude: the same, without a square root each.
                            return 0.5 * std::log (std::max (smallestMagnitude * smallestMagnitude, std::norm (bin)));
                        });
        return logMagnitude;
    }
}

std::vector<float> MinimumPhaseResponse::atRate (const std::vector<float>& response, double responseRate,
                                                 double targetRate)
{
    if (response.empty() || responseRate <= 0.0 || targetRate <= 0.0 || responseRate == targetRate)
        return response;

    const auto rebuiltLength = std::max (1, (int) std::lround ((double) response.size() * targetRate / responseRate));

    const auto sourceSize = nextPowerOfTwo ((int) response.size()) * spectrumOversampling;
    const auto sourceLogMagnitude = logMagnitudeSpectrum (response, sourceSize);
    const auto sourceBinHz = responseRate / sourceSize;
    const auto lastSourceBin = (double) (sourceLogMagnitude.size() - 1);

    const auto readLogMagnitude = [&] (double hz)
    {
        const auto position = std::min (std::min (hz, heldAboveHz) / sourceBinHz, lastSourceBin);
        const auto below = std::min ((size_t) position, sourceLogMagnitude.size() - 2);
        const auto fraction = position - (double) below;
        return sourceLogMagnitude[below] * (1.0 - fraction) + sourceLogMagnitude[below + 1] * fraction;
    };

    // The real cepstrum: the inverse transform of the log magnitude at the new rate's bins.
    const auto size = nextPowerOfTwo (rebuiltLength) * cepstrumOversampling;
    std::vector<std::complex<double>> logMagnitude ((size_t) size / 2 + 1);
    for (size_t bin = 0; bin < logMagnitude.size(); ++bin)
        logMagnitude[bin] = readLogMagnitude ((double) bin * targetRate / size);

    auto cepstrum = FftwPlanner::inverse (logMagnitude, size);

    // Folding the cepstrum onto its causal half turns the magnitude's logarithm into that of a minimum-phase
    // spectrum; the transforms are unnormalised, hence the 1 / size.
    const auto scale = 1.0 / size;
    cepstrum[0] *= scale;
    for (int n = 1; n < size / 2; ++n)
        cepstrum[(size_t) n] *= 2.0 * scale;
    cepstrum[(size_t) size / 2] *= scale;
    std::fill (cepstrum.begin() + size / 2 + 1, cepstrum.end(), 0.0);

    auto spectrum = FftwPlanner::forward (cepstrum);
    for (auto& bin : spectrum)
        bin = std::exp (bin);

    const auto rebuilt = FftwPlanner::inverse (spectrum, size);

    // Minimum phase comes out with a positive first sample; keep the original's polarity.
    const auto polarity = response.front() < 0.0f ? -1.0 : 1.0;

    std::vector<float> result ((size_t) rebuiltLength);
    for (int n = 0; n < rebuiltLength; ++n)
        result[(size_t) n] = (float) (polarity * rebuilt[(size_t) n] * scale);

    return result;
}
