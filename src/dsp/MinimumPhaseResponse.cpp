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
}

MinimumPhaseResponse::Transform::Transform (int transformSize) : size (transformSize)
{
    signal = fftw_alloc_real ((size_t) size);
    bins = fftw_alloc_complex ((size_t) size / 2 + 1);

    const std::lock_guard<std::mutex> lock (FftwPlanner::planLock());
    forward = fftw_plan_dft_r2c_1d (size, signal, bins, FFTW_ESTIMATE);
    inverse = fftw_plan_dft_c2r_1d (size, bins, signal, FFTW_ESTIMATE);
    FftwPlanner::plansMade (2);
}

MinimumPhaseResponse::Transform::~Transform()
{
    {
        const std::lock_guard<std::mutex> lock (FftwPlanner::planLock());
        fftw_destroy_plan (forward);
        fftw_destroy_plan (inverse);
        FftwPlanner::plansDestroyed (2);
    }

    fftw_free (signal);
    fftw_free (bins);
}

MinimumPhaseResponse::MinimumPhaseResponse() = default;
MinimumPhaseResponse::~MinimumPhaseResponse() = default;

MinimumPhaseResponse::Transform& MinimumPhaseResponse::transformOf (int size)
{
    for (auto& transform : transforms)
        if (transform->size == size)
            return *transform;

    transforms.push_back (std::make_unique<Transform> (size));
    return *transforms.back();
}

std::vector<float> MinimumPhaseResponse::atRate (const std::vector<float>& response, double responseRate,
                                                 double targetRate)
{
    return MinimumPhaseResponse().rebuild (response, responseRate, targetRate);
}

std::vector<float> MinimumPhaseResponse::rebuild (const std::vector<float>& response, double responseRate,
                                                  double targetRate)
{
    if (response.empty() || responseRate <= 0.0 || targetRate <= 0.0 || responseRate == targetRate)
        return response;

    const auto rebuiltLength = std::max (1, (int) std::lround ((double) response.size() * targetRate / responseRate));

    const auto sourceSize = nextPowerOfTwo ((int) response.size()) * spectrumOversampling;
    auto& source = transformOf (sourceSize);
    std::fill (source.signal, source.signal + sourceSize, 0.0);
    std::copy (response.begin(), response.end(), source.signal);
    fftw_execute (source.forward);

    // Natural logarithm of the magnitude of the zero-padded original's spectrum, as half that of its square: the
    // same, without a square root each.
    std::vector<double> sourceLogMagnitude ((size_t) sourceSize / 2 + 1);
    for (size_t bin = 0; bin < sourceLogMagnitude.size(); ++bin)
    {
        const auto squared = source.bins[bin][0] * source.bins[bin][0] + source.bins[bin][1] * source.bins[bin][1];
        sourceLogMagnitude[bin] = 0.5 * std::log (std::max (smallestMagnitude * smallestMagnitude, squared));
    }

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
    auto& cepstrum = transformOf (size);
    for (int bin = 0; bin <= size / 2; ++bin)
    {
        cepstrum.bins[bin][0] = readLogMagnitude ((double) bin * targetRate / size);
        cepstrum.bins[bin][1] = 0.0;
    }

    fftw_execute (cepstrum.inverse);

    // Folding the cepstrum onto its causal half turns the magnitude's logarithm into that of a minimum-phase
    // spectrum; the transforms are unnormalised, hence the 1 / size.
    const auto scale = 1.0 / size;
    auto* folded = cepstrum.signal;
    folded[0] *= scale;
    for (int n = 1; n < size / 2; ++n)
        folded[n] *= 2.0 * scale;
    folded[size / 2] *= scale;
    std::fill (folded + size / 2 + 1, folded + size, 0.0);

    fftw_execute (cepstrum.forward);

    for (int bin = 0; bin <= size / 2; ++bin)
    {
        const auto value = std::exp (std::complex<double> (cepstrum.bins[bin][0], cepstrum.bins[bin][1]));
        cepstrum.bins[bin][0] = value.real();
        cepstrum.bins[bin][1] = value.imag();
    }

    fftw_execute (cepstrum.inverse);
    const auto* rebuilt = cepstrum.signal;

    // Minimum phase comes out with a positive first sample; keep the original's polarity.
    const auto polarity = response.front() < 0.0f ? -1.0 : 1.0;

    std::vector<float> result ((size_t) rebuiltLength);
    for (int n = 0; n < rebuiltLength; ++n)
        result[(size_t) n] = (float) (polarity * rebuilt[n] * scale);

    return result;
}
