// Rebuilds a minimum-phase impulse response at another sample rate from its magnitude response.
#pragma once

#include <fftw3.h>

#include <memory>
#include <vector>

/** The band responses are minimum-phase shelves that start with their largest sample. Resampling such a response
    in the time domain band-limits that first step and rings before it; cutting the ringing off to keep zero latency
    then changes the gain of the whole band, by many decibels at high rates. Rebuilding the response from its
    magnitude keeps the band's sound instead: the magnitude is read off the original's spectrum at the new rate's
    frequencies, held at its value at heldAboveHz further up (the originals roll off there, and above their own
    Nyquist frequency there is nothing to read), and the phase is the minimum phase of that magnitude, from the
    folded real cepstrum. The result has the original's duration. Allocates; meant for preparation only.

    One rebuilder keeps the transforms it planned, with their arrays, for every response it rebuilds after: the
    responses of a band need the same sizes, and making a plan (its twiddle factors above all) costs more than
    running it. One thread uses it at a time. */
class MinimumPhaseResponse
{
public:
    /** Above this the rebuilt magnitude stays at its value here, up to the new Nyquist frequency. */
    static constexpr double heldAboveHz = 20000.0;

    MinimumPhaseResponse();
    ~MinimumPhaseResponse();

    /** The response at targetRate; a copy when the two rates are equal. */
    std::vector<float> rebuild (const std::vector<float>& response, double responseRate, double targetRate);

    /** The same with a rebuilder of its own, for one response. */
    static std::vector<float> atRate (const std::vector<float>& response, double responseRate, double targetRate);

private:
    /** A real transform of one size both ways, in place on its own arrays (aligned as FFTW planned them). */
    struct Transform
    {
        explicit Transform (int size);
        ~Transform();
        Transform (const Transform&) = delete;
        Transform& operator= (const Transform&) = delete;

        int size;
        double* signal;
        fftw_complex* bins;
        fftw_plan forward, inverse;
    };

    Transform& transformOf (int size);

    std::vector<std::unique_ptr<Transform>> transforms;
};
