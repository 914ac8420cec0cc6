// One planner lock for the whole plug-in binary; plans for one-off transforms are made, run and freed at once.
#include "FftwPlanner.h"

#include <fftw3.h>

#include <cstdlib>

std::mutex& FftwPlanner::planLock()
{
    static std::mutex lock;
    return lock;
}

int& FftwPlanner::livePlans()
{
    static int count = 0;
    return count;
}

void FftwPlanner::plansMade (int count) noexcept
{
    livePlans() += count;
}

void FftwPlanner::plansDestroyed (int count) noexcept
{
    livePlans() -= count;

    // Both precisions: each keeps a planner of its own, and no plan of either is left to be invalidated.
    if (livePlans() == 0)
    {
        fftw_cleanup();
        fftwf_cleanup();
    }
}

void FftwPlanner::destroyPlans (std::initializer_list<fftwf_plan*> plans) noexcept
{
    auto destroyed = 0;

    for (auto* plan : plans)
    {
        if (*plan != nullptr)
        {
            fftwf_destroy_plan (*plan);
            *plan = nullptr;
            ++destroyed;
        }
    }

    plansDestroyed (destroyed);
}

std::string FftwPlanner::describePlans (std::initializer_list<fftwf_plan> plans)
{
    std::string description;

    for (auto* plan : plans)
    {
        auto* text = fftwf_sprint_plan (plan);
        description += text != nullptr ? text : "";
        description += '\n';
        std::free (text);
    }

    return description;
}

int FftwPlanner::getNumLivePlans()
{
    const std::lock_guard<std::mutex> lock (planLock());
    return livePlans();
}

std::vector<std::complex<double>> FftwPlanner::forward (const std::vector<double>& signal)
{
    const auto size = (int) signal.size();
    auto input = signal; // FFTW_ESTIMATE leaves the arrays alone while planning, but the plan takes non-const ones
    std::vector<std::complex<double>> spectrum ((size_t) size / 2 + 1);

    fftw_plan plan;
    {
        const std::lock_guard<std::mutex> lock (planLock());
        plan = fftw_plan_dft_r2c_1d (size, input.data(), reinterpret_cast<fftw_complex*> (spectrum.data()), FFTW_ESTIMATE);
        plansMade (1);
    }

    fftw_execute (plan);

    const std::lock_guard<std::mutex> lock (planLock());
    fftw_destroy_plan (plan);
    plansDestroyed (1);
    return spectrum;
}

std::vector<double> FftwPlanner::inverse (const std::vector<std::complex<double>>& spectrum, int size)
{
    auto input = spectrum; // a complex-to-real transform overwrites its input
    input.resize ((size_t) size / 2 + 1);
    std::vector<double> signal ((size_t) size);

    fftw_plan plan;
    {
        const std::lock_guard<std::mutex> lock (planLock());
        plan = fftw_plan_dft_c2r_1d (size, reinterpret_cast<fftw_complex*> (input.data()), signal.data(), FFTW_ESTIMATE);
        plansMade (1);
    }

    fftw_execute (plan);

    const std::lock_guard<std::mutex> lock (planLock());
    fftw_destroy_plan (plan);
    plansDestroyed (1);
    return signal;
}
