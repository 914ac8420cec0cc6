// The antiderivative stage against the definition: the mean of the curve between two successive inputs.
#include "dsp/AntiderivativeCurve.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    std::unique_ptr<dirazozu2::PiecewiseLinearCurve> builtInCurve (const char* document)
    {
        return dirazozu2::PiecewiseLinearCurve::create (nlohmann::json::parse (document));
    }

    double curveAt (const dirazozu2::PiecewiseLinearCurve& curve, double x)
    {
        const auto& b = curve.getBreakpoints();
        const auto k = (size_t) (std::upper_bound (b.begin(), b.end(), x) - b.begin());
        return curve.getSlopes()[k] * x + curve.getIntercepts()[k];
    }

    // The mean by integrating each linear piece exactly between the breakpoints inside the step.
    double meanBetween (const dirazozu2::PiecewiseLinearCurve& curve, double a, double b)
    {
        if (a == b)
            return curveAt (curve, a);

        const auto low = std::min (a, b), high = std::max (a, b);
        std::vector<double> edges { low };
        for (const auto p : curve.getBreakpoints())
            if (p > low && p < high)
                edges.push_back (p);
        edges.push_back (high);

        double area = 0.0;
        for (size_t i = 1; i < edges.size(); ++i)
            area += 0.5 * (curveAt (curve, edges[i - 1]) + curveAt (curve, edges[i])) * (edges[i] - edges[i - 1]);

        return area / (high - low);
    }
}

TEST (AntiderivativeCurveTest, EachOutputIsTheCurvesMeanOverTheStepFromThePreviousInput)
{
    for (const auto* document : { BinaryData::test1_json, BinaryData::test2_json, BinaryData::test3_json })
    {
        const auto curve = builtInCurve (document);
        ASSERT_NE (curve, nullptr);
        AntiderivativeCurve stage (*curve);
        stage.prepare ({ 44100.0, 64, 2 });

        // Inputs that cross many breakpoints in one step, stay on one segment, and straddle a breakpoint by
        // less than the quotient's limit, on both channels with their own histories.
        const auto& breakpoints = curve->getBreakpoints();
        ASSERT_GT (breakpoints.size(), 2u);
        const auto p = breakpoints[breakpoints.size() / 2];
        const std::vector<float> inputs[] {
            { -3.0f, 2.5f, -0.7f, -0.69f, 0.0f, 1.0e-3f, (float) p - 2.0e-7f, (float) p + 2.0e-7f, 4.0f, 4.0f },
            { 0.25f, -0.25f, 0.5f, (float) p, (float) p, -1.5f, 1.5f, -0.01f, 0.01f, 0.0f },
        };

        for (int c = 0; c < 2; ++c)
        {
            auto samples = inputs[c];
            stage.process (c, samples.data(), 1);
            stage.process (c, samples.data() + 1, (int) samples.size() - 1);

            // The first sample has no predecessor and is the curve's value.
            EXPECT_NEAR (samples[0], curveAt (*curve, inputs[c][0]), 1.0e-6);

            for (size_t i = 1; i < samples.size(); ++i)
            {
                const auto expected = meanBetween (*curve, inputs[c][i - 1], inputs[c][i]);
                // Float output, and the midpoint fallback's error below closestQuotientStep times the slopes.
                EXPECT_NEAR (samples[i], expected, 1.0e-5 * std::max (1.0, std::abs (expected)))
                    << "channel " << c << ", step " << inputs[c][i - 1] << " to " << inputs[c][i];
            }
        }

        // reset forgets both histories.
        stage.reset();
        float x = 0.3f;
        stage.process (0, &x, 1);
        EXPECT_NEAR (x, curveAt (*curve, 0.3), 1.0e-6);
    }
}

TEST (AntiderivativeCurveTest, TheAntiderivativeIsContinuousAndItsSlopeIsTheCurve)
{
    const auto curve = builtInCurve (BinaryData::test3_json);
    ASSERT_NE (curve, nullptr);
    const AntiderivativeCurve stage (*curve);

    for (const auto p : curve->getBreakpoints())
    {
        // Either side of a breakpoint, F moves by the curve times the step: no jump hides at the breakpoint.
        constexpr double h = 1.0e-6;
        const auto jump = stage.antiderivative (p + h) - stage.antiderivative (p - h);
        EXPECT_NEAR (jump, 2.0 * h * curveAt (*curve, p), 1.0e-9 * std::max (1.0, std::abs (p))) << "at " << p;
    }
}
