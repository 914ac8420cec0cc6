// The antiderivative of a compiled curve, its constants fixed so that it is continuous at every breakpoint.
#include "AntiderivativeCurve.h"

#include <algorithm>

// Tabulates the integral F of a piecewise-linear curve, one quadratic per segment, then turns each
// sample into F's change since the previous input divided by the step. The constructor fills the
// tables that processing only reads. prepare must size the histories before process indexes them
// by channel; each holds its channel's last input, so a step can span two blocks.
AntiderivativeCurve::AntiderivativeCurve (const dirazozu2::PiecewiseLinearCurve& curve)
    : breakpoints (curve.getBreakpoints()), slopes (curve.getSlopes()), intercepts (curve.getIntercepts()),
      constants (slopes.size(), 0.0)
{
    const auto quadratic = [this] (size_t k, double x) { return 0.5 * slopes[k] * x * x + intercepts[k] * x; };

    for (size_t k = 1; k < slopes.size(); ++k)
    {
        const auto p = breakpoints[k - 1];
        // Makes both quadratics agree at p. With slopes 1 and 0, intercepts 0 and 1 and a
        // breakpoint at 1, this gives 0.5 + 0 - 1 = -0.5.
        constants[k] = quadratic (k - 1, p) + constants[k - 1] - quadratic (k, p);
    }

    // Anchoring at the first breakpoint keeps F small near the inputs the curve sees, which keeps its rounding small.
    if (! breakpoints.empty())
    {
        // Taken before the loop, since antiderivative reads the constants being shifted. One shift
        // for all segments keeps F continuous and cancels in differences.
        const auto offset = antiderivative (breakpoints.front());
        for (auto& c : constants)
            c -= offset;
    }
}

void AntiderivativeCurve::prepare (const juce::dsp::ProcessSpec& spec)
{
    histories.assign (spec.numChannels, History {});
}

void AntiderivativeCurve::reset() noexcept
{
    for (auto& history : histories)
        history = History {};
}

int AntiderivativeCurve::segmentOf (double x) const noexcept
{
    // Segment k holds breakpoint k - 1 and everything up to breakpoint k.
    return (int) (std::upper_bound (breakpoints.begin(), breakpoints.end(), x) - breakpoints.begin());
}

int AntiderivativeCurve::segmentNear (double x, int start) const noexcept
{
    // The search stays the fallback for a far jump (or a NaN, which no comparison moves).
    constexpr int walkLimit = 4;
    const auto count = (int) breakpoints.size();
    auto k = start;

    for (int step = 0; step < walkLimit; ++step)
    {
        // Equality moves up, matching segmentOf. Returning needs a pass of its own, so the walk
        // covers at most three moves.
        if (k < count && x >= breakpoints[(size_t) k])
            ++k;
        else if (k > 0 && x < breakpoints[(size_t) k - 1])
            --k;
        else
            return k;
    }

    return segmentOf (x);
}

double AntiderivativeCurve::antiderivative (double x) const noexcept
{
    const auto k = (size_t) segmentOf (x);
    return (0.5 * slopes[k] * x + intercepts[k]) * x + constants[k];
}

void AntiderivativeCurve::process (int channel, float* samples, int numSamples) noexcept
{
    auto& history = histories[(size_t) channel];
    auto previous = history.input;
    auto previousSegment = segmentOf (previous);

    if (! history.valid && numSamples > 0)
    {
        // The first sample acts as its own predecessor, so the step is zero and the output is the
        // curve's value there.
        previous = samples[0];
        previousSegment = segmentOf (previous);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (double) samples[i];
        const auto k = segmentNear (x, previousSegment);
        const auto midpoint = 0.5 * (x + previous);
        double y;

        if (k == previousSegment)
        {
            y = slopes[(size_t) k] * midpoint + intercepts[(size_t) k];
        }
        else if (std::abs (x - previous) < closestQuotientStep)
        {
            // The midpoint may fall in either input's segment or one between them.
            const auto m = (size_t) segmentOf (midpoint);
            y = slopes[m] * midpoint + intercepts[m];
        }
        else
        {
            const auto fx = (0.5 * slopes[(size_t) k] * x + intercepts[(size_t) k]) * x + constants[(size_t) k];
            const auto fp = (0.5 * slopes[(size_t) previousSegment] * previous + intercepts[(size_t) previousSegment]) * previous
                            + constants[(size_t) previousSegment];
            // With the constructor's example, 0.5 to 2 gives (1.5 - 0.125) / 1.5, about 0.917.
            y = (fx - fp) / (x - previous);
        }

        samples[i] = (float) y;
        previous = x;
        previousSegment = k;
    }

    history.input = previous;
    // An empty block leaves the history unchanged.
    history.valid = numSamples > 0 || history.valid;
}
