// Rebuilds a minimum-phase impulse response at another sample rate from its magnitude response.
#pragma once

#include <vector>

/** The band responses are minimum-phase shelves that start with their largest sample. Resampling such a response
    in the time domain band-limits that first step and rings before it; cutting the ringing off to keep zero latency
    then changes the gain of the whole band, by many decibels at high rates. Rebuilding the response from its
    magnitude keeps the band's sound instead: the magnitude is read off the original's spectrum at the new rate's
    frequencies, held at its value at heldAboveHz further up (the originals roll off there, and above their own
    Nyquist frequency there is nothing to read), and the phase is the minimum phase of that magnitude, from the
    folded real cepstrum. The result has the original's duration. Allocates; meant for preparation only. */
class MinimumPhaseResponse
{
public:
    /** Above this the rebuilt magnitude stays at its value here, up to the new Nyquist frequency. */
    static constexpr double heldAboveHz = 20000.0;

    /** The response at targetRate; a copy when the two rates are equal. */
    static std::vector<float> atRate (const std::vector<float>& response, double responseRate, double targetRate);
};
