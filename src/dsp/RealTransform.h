// A real FFT of one size with its spectrum in split form, planned once and then run without allocating.
#pragma once

#include <fftw3.h>

/** Forward: size real samples to size / 2 + 1 bins, real and imaginary parts in separate arrays, so that products
    of spectra vectorise. Inverse: back, unnormalised (size times the true inverse). Both run on any arrays aligned
    like AlignedFloats, never allocate and take no lock: FFTW is planned without its buffered solvers, the only ones
    that allocate while running, and with FFTW_ESTIMATE so that every instance gets the same plan and rounding. */
class RealTransform
{
public:
    explicit RealTransform (int size);
    ~RealTransform();

    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    void forward (const float* signal, float* real, float* imaginary) const noexcept;
    /** Overwrites real and imaginary. */
    void inverse (float* real, float* imaginary, float* signal) const noexcept;

private:
    /** With the planner lock held. */
    void destroyPlans() noexcept;

    int size;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
};
