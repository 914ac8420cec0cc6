// Two real FFTs of one size run as one complex FFT: the pair of channels a band convolves with one response.
#pragma once

#include <fftw3.h>

#include <string>

/** The forward transform of two real signals of size samples, given interleaved (first, second, first, ...) as one
    complex signal whose real part is the first and imaginary part the second, gives each signal's spectrum exactly
    as RealTransform::forward would (size / 2 + 1 interleaved bins), parted by the complex spectrum's symmetry. The
    inverse joins two such spectra back into one complex spectrum and gives both signals, interleaved, unnormalised
    as RealTransform::inverse. One complex transform costs about half the two real ones: the bands' transforms run
    on every channel pair this way, and their products stay per channel, as before.

    Like RealTransform: planned once with FFTW_ESTIMATE and without buffering, so that it never allocates or locks
    and every instance rounds alike, then run from any thread on arrays aligned like AlignedFloats. The plans are
    out of place: in place, FFTW's estimate for these sizes costs over twice as much. */
class PairedTransform
{
public:
    explicit PairedTransform (int size);
    ~PairedTransform();

    PairedTransform (const PairedTransform&) = delete;
    PairedTransform& operator= (const PairedTransform&) = delete;

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    /** interleaved: 2 * size floats, kept; work: 2 * size floats, overwritten. */
    void forward (const float* interleaved, float* firstSpectrum, float* secondSpectrum, float* work) const noexcept;

    /** Reads both spectra (2 * getNumBins() floats each), whose imaginary parts at 0 and at size / 2 are taken as 0,
        as the real inverse takes them. work and interleaved: 2 * size floats each, overwritten. */
    void inverse (const float* firstSpectrum, const float* secondSpectrum, float* interleaved, float* work) const noexcept;

    /** FFTW's account of both plans, naming the codelets they run (for tests and diagnostics; allocates). */
    std::string describePlans() const;

private:
    int size;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};
