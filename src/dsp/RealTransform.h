// A real FFT of one size with its spectrum as interleaved complex bins, planned once and then run without allocating.
#pragma once

#include <fftw3.h>

#include <string>

/** Forward: size real samples to size / 2 + 1 bins, each a real and an imaginary part side by side (2 * bins
    floats). Inverse: back, unnormalised (size times the true inverse). Interleaved bins are FFTW's native form: its
    vectorised solvers run on them, about twice as fast as on split arrays at the sizes the bands use. Both run on
    any arrays aligned like AlignedFloats, never allocate and take no lock: FFTW is planned without its buffered
    solvers, the only ones that allocate while running, and with FFTW_ESTIMATE so that every instance gets the same
    plan and rounding. */
class RealTransform
{
public:
    explicit RealTransform (int size);
    ~RealTransform();

    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    void forward (const float* signal, float* spectrum) const noexcept;
    /** Overwrites spectrum. */
    void inverse (float* spectrum, float* signal) const noexcept;

    /** FFTW's account of both plans, naming the codelets they run (for tests and diagnostics; allocates). */
    std::string describePlans() const;

private:
    int size;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};
