// A compiled drive curve applied with first-order antiderivative anti-aliasing, one history per channel.
#pragma once

#include <PiecewiseLinearCurve.h>

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Each output is the curve's mean between the previous input and this one: (F(x) - F(x')) / (x - x') with F
    the curve's antiderivative, exact and piecewise quadratic for a piecewise-linear curve. Averaging over the
    step is a low-pass on what the curve makes, so less of its upper harmonics is left to fold back; it delays
    the signal by half a sample. When both inputs lie on one segment the mean is the line at their midpoint,
    computed as such. */
class AntiderivativeCurve
{
public:
    /** Two successive inputs closer than this straddling a breakpoint take the curve at their midpoint: the
        quotient's rounding error, about 1e-16 * |F| / step, would otherwise grow past float resolution, while
        the midpoint is off by at most a quarter of the slope change times the step, below 1e-6 here. */
    static constexpr double closestQuotientStep = 1.0e-6;

    explicit AntiderivativeCurve (const dirazozu2::PiecewiseLinearCurve& curve);

    /** Makes one history per channel. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Forgets the previous inputs: the next sample of each channel is the curve's value at it. */
    void reset() noexcept;

    /** Replaces samples by the curve's mean over each step, in place; allocates nothing. */
    void process (int channel, float* samples, int numSamples) noexcept;

    /** The antiderivative, zero at the first breakpoint (or at 0 for a straight line). */
    double antiderivative (double x) const noexcept;

private:
    int segmentOf (double x) const noexcept;

    /** The segment of x, walking from a nearby segment: at four times the host's rate successive inputs mostly
        share a segment or sit on neighbours, which a walk finds in a step or two where a search takes a dozen
        hard-to-predict ones. */
    int segmentNear (double x, int start) const noexcept;

    std::vector<double> breakpoints, slopes, intercepts;
    std::vector<double> constants; // F on segment k is slopes[k] / 2 * x^2 + intercepts[k] * x + constants[k]

    struct History
    {
        double input = 0.0;
        bool valid = false;
    };
    std::vector<History> histories;
};
