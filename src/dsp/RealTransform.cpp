// Plans made on scratch arrays of the right alignment; the arrays go, the plans stay valid for any others like them.
#include "RealTransform.h"

#include "AlignedFloats.h"
#include "FftwPlanner.h"

#include <stdexcept>

RealTransform::RealTransform (int transformSize) : size (transformSize)
{
    AlignedFloats signal ((std::size_t) size), spectrum ((std::size_t) AlignedFloats::padded (2 * getNumBins()));
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.get());

    fftw_iodim dimension { size, 1, 1 };
    const auto flags = FFTW_ESTIMATE | FFTW_NO_BUFFERING;

    const std::lock_guard<std::mutex> lock (FftwPlanner::planLock());
    forwardPlan = fftwf_plan_guru_dft_r2c (1, &dimension, 0, nullptr, signal.get(), bins, flags | FFTW_PRESERVE_INPUT);
    inversePlan = fftwf_plan_guru_dft_c2r (1, &dimension, 0, nullptr, bins, signal.get(), flags | FFTW_DESTROY_INPUT);
    FftwPlanner::plansMade ((forwardPlan != nullptr ? 1 : 0) + (inversePlan != nullptr ? 1 : 0));

    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        FftwPlanner::destroyPlans ({ &forwardPlan, &inversePlan });
        throw std::runtime_error ("FFTW could not plan a transform of this size without buffering");
    }
}

std::string RealTransform::describePlans() const
{
    return FftwPlanner::describePlans ({ forwardPlan, inversePlan });
}

RealTransform::~RealTransform()
{
    const std::lock_guard<std::mutex> lock (FftwPlanner::planLock());
    FftwPlanner::destroyPlans ({ &forwardPlan, &inversePlan });
}

void RealTransform::forward (const float* signal, float* spectrum) const noexcept
{
    // Planned to preserve its input, so the caller's samples stay as they were.
    fftwf_execute_dft_r2c (forwardPlan, const_cast<float*> (signal), reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealTransform::inverse (float* spectrum, float* signal) const noexcept
{
    fftwf_execute_dft_c2r (inversePlan, reinterpret_cast<fftwf_complex*> (spectrum), signal);
}
