// The exact curve that a memoryless network of affine layers with ReLU computes, compiled for fast evaluation.
#pragma once

#include "ModelDocument.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace dirazozu2
{

// A network of dense and single-tap conv1d layers with ReLU or no activation, one input, computes a continuous
// piecewise-linear function of that input. Knowing its breakpoints and the line on each segment turns a few
// thousand multiply-adds per sample into a search and one multiply-add, and gives later stages the curve itself
// (its exact antiderivative, for instance) rather than samples of it.
//
// Segment k runs from breakpoint k - 1 (included) to breakpoint k; the first and last segments extend the curve
// linearly to infinity.
class PiecewiseLinearCurve
{
public:
    // Trained drive curves have a few dozen segments, but each layer can multiply the count; this bounds the time
    // and memory compiling takes (44 bytes a segment) and the search to 12 steps. Such a document is left to the
    // block evaluator.
    static constexpr int maxSegments = 4096;

    // True if every evaluated layer is dense or a single-tap conv1d with ReLU or no activation, and the document
    // has one input: only then is the curve piecewise linear.
    static bool isPiecewiseLinear (const ModelDocument& document) noexcept;

    // nullptr if the document is not piecewise linear, if its layers cut the input line into more than
    // maxSegments pieces (counted before collinear neighbours merge) or if the curve overflows double; throws
    // ModelDocumentError for a malformed document.
    static std::unique_ptr<PiecewiseLinearCurve> create (const nlohmann::json& document);
    static std::unique_ptr<PiecewiseLinearCurve> create (const ModelDocument& document);

    // output[s] = the curve at input[s], rounded to float; input and output may be the same array. Allocates
    // nothing and needs no preparation.
    void process (const float* input, float* output, int numSamples) const noexcept;

    int getNumSegments() const noexcept { return static_cast<int> (slopes.size()); }

    // Ascending; one fewer than the segments.
    const std::vector<double>& getBreakpoints() const noexcept { return breakpoints; }

    // On segment k the curve is slopes[k] * x + intercepts[k].
    const std::vector<double>& getSlopes() const noexcept { return slopes; }
    const std::vector<double>& getIntercepts() const noexcept { return intercepts; }

private:
    PiecewiseLinearCurve (std::vector<double> breakpoints, std::vector<double> slopes,
                          std::vector<double> intercepts);

    std::vector<double> breakpoints;
    std::vector<double> slopes;
    std::vector<double> intercepts;

    struct Line
    {
        double slope;
        double intercept;
    };
    using BlockEvaluator = void (*) (const float* keys, const Line* lines, const float* input, float* output,
                                     int numSamples) noexcept;

    // The search runs on floats, the type of the samples. Each key is the smallest float at or above its
    // breakpoint, so that a float sample lands on the segment that contains it exactly. Padded with +infinity to
    // one less than a power of two, so that every search takes the same steps.
    std::vector<float> searchKeys;
    // One per segment, then copies of the last for samples past the padding keys (+infinity).
    std::vector<Line> lines;
    // Compiled for this curve's number of search steps, so that the search is unrolled.
    BlockEvaluator evaluator = nullptr;
};

} // namespace dirazozu2
