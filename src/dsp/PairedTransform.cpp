// Plans made on scratch arrays of the right alignment; the symmetry that parts and joins the pair is in the kernels.
#include "PairedTransform.h"

#include "AlignedFloats.h"
#include "ConvolutionKernels.h"
#include "FftwPlanner.h"

#include <stdexcept>

// Both directions are planned once, under the shared planner lock, and then run on whatever arrays
// the caller passes. In each direction work holds the joint complex spectrum between two steps:
// forward transforms into it and then parts it, inverse joins into it and then transforms out of
// it. The plans are only read after construction, so simultaneous calls need separate output and
// work arrays but no lock.
PairedTransform::PairedTransform (int transformSize) : size (transformSize)
{
    // Needed only while planning: a plan runs on other arrays later if they are aligned like these
    // and input and output stay distinct.
    AlignedFloats signal ((std::size_t) (2 * size)), spectrum ((std::size_t) (2 * size));
    auto* in = reinterpret_cast<fftwf_complex*> (signal.get());
    auto* out = reinterpret_cast<fftwf_complex*> (spectrum.get());

    fftw_iodim dimension { size, 1, 1 };
    const auto flags = FFTW_ESTIMATE | FFTW_NO_BUFFERING;

    const std::lock_guard<std::mutex> lock (FftwPlanner::planLock());
    forwardPlan = fftwf_plan_guru_dft (1, &dimension, 0, nullptr, in, out, FFTW_FORWARD, flags | FFTW_PRESERVE_INPUT);
    inversePlan = fftwf_plan_guru_dft (1, &dimension, 0, nullptr, out, in, FFTW_BACKWARD, flags | FFTW_DESTROY_INPUT);
    FftwPlanner::plansMade ((forwardPlan != nullptr ? 1 : 0) + (inversePlan != nullptr ? 1 : 0));

    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        // A constructor that throws never reaches the destructor, so a plan that did succeed is
        // released here, with the lock still held.
        FftwPlanner::destroyPlans ({ &forwardPlan, &inversePlan });
        throw std::runtime_error ("FFTW could not plan a complex transform of this size without buffering");
    }
}

PairedTransform::~PairedTransform()
{
    const std::lock_guard<std::mutex> lock (FftwPlanner::planLock());
    FftwPlanner::destroyPlans ({ &forwardPlan, &inversePlan });
}

std::string PairedTransform::describePlans() const
{
    return FftwPlanner::describePlans ({ forwardPlan, inversePlan });
}

void PairedTransform::forward (const float* interleaved, float* firstSpectrum, float* secondSpectrum, float* work) const noexcept
{
    // Planned to preserve its input, so the caller's samples stay as they were.
    fftwf_execute_dft (forwardPlan, reinterpret_cast<fftwf_complex*> (const_cast<float*> (interleaved)),
                       reinterpret_cast<fftwf_complex*> (work));
    // For size 8, work holds 8 complex bins and each spectrum receives 5, or 10 floats.
    ConvolutionKernels::splitPairSpectrum (work, firstSpectrum, secondSpectrum, size);
}

void PairedTransform::inverse (const float* firstSpectrum, const float* secondSpectrum, float* interleaved, float* work) const noexcept
{
    ConvolutionKernels::joinPairSpectrum (firstSpectrum, secondSpectrum, work, size);
    // This plan may overwrite its input, which is work, so the caller's spectra survive.
    fftwf_execute_dft (inversePlan, reinterpret_cast<fftwf_complex*> (work), reinterpret_cast<fftwf_complex*> (interleaved));
}
