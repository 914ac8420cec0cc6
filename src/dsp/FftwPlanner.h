// Makes and frees FFTW plans under one lock, and runs the one-off double-precision transforms of preparation.
#pragma once

#include <fftw3.h>

#include <complex>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

/** FFTW's planner keeps process-wide tables and is not thread-safe, and hosts prepare several instances of the
    plug-in on several threads at once; every plan is therefore made and destroyed under planLock. Executing a
    plan that exists needs no lock. FFTW is linked statically and its symbols stay inside the plug-in, so a host's
    own FFTW never shares these tables. Plans are made with FFTW_ESTIMATE: the same sizes give the same plan in
    every instance and every run, and so the same rounding, which two instances rendering the same audio rely on.

    The planner's tables are reached only through FFTW's static variables in the plug-in binary. A host that
    unloads the binary after its last instance would lose them for good, so they are freed whenever the last plan
    of the binary is destroyed: every plan made is counted with plansMade and every plan destroyed with
    plansDestroyed, both under planLock. */
class FftwPlanner
{
public:
    static std::mutex& planLock();

    /** Both to be called with planLock held. */
    static void plansMade (int count) noexcept;
    static void plansDestroyed (int count) noexcept;

    /** Destroys those of the plans that exist, sets each to nullptr and counts them; with planLock held. */
    static void destroyPlans (std::initializer_list<fftwf_plan*> plans) noexcept;

    /** FFTW's account of the plans, one line each, naming the codelets they run (for tests and diagnostics;
        allocates). */
    static std::string describePlans (std::initializer_list<fftwf_plan> plans);

    /** Plans alive in the binary; for tests. */
    static int getNumLivePlans();

    /** Spectrum of a real signal: size / 2 + 1 bins, unnormalised. */
    static std::vector<std::complex<double>> forward (const std::vector<double>& signal);

    /** Real signal of length size from its size / 2 + 1 bins, unnormalised (size times the true inverse). */
    static std::vector<double> inverse (const std::vector<std::complex<double>>& spectrum, int size);

private:
    static int& livePlans();
};
