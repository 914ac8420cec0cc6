// Compiles a ReLU network document into its breakpoints and lines, and evaluates blocks of samples on them.
#include "PiecewiseLinearCurve.h"

#include "MemorylessNetwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace dirazozu2
{

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();

// One evaluated layer of the document as a dense map in double precision, grouped convolutions expanded.
struct AffineLayer
{
    int inputWidth = 0;
    int outputWidth = 0;
    std::vector<double> weights; // [inputWidth][outputWidth]
    std::vector<double> bias;
    bool rectify = false;
};

AffineLayer expand (const LayerDescription& layer)
{
    AffineLayer expanded;
    expanded.inputWidth = layer.inputWidth;
    expanded.outputWidth = layer.outputWidth;
    expanded.rectify = layer.activation == ActivationFunction::relu;
    expanded.weights.assign (static_cast<std::size_t> (layer.inputWidth) * layer.outputWidth, 0.0);
    expanded.bias.assign (layer.bias.begin(), layer.bias.end());

    const int inputsPerGroup = layer.inputWidth / layer.groups;
    const int outputsPerGroup = layer.outputWidth / layer.groups;
    for (int i = 0; i < layer.inputWidth; ++i)
    {
        const int group = i / inputsPerGroup;
        const int j = i % inputsPerGroup;
        for (int o = group * outputsPerGroup; o < (group + 1) * outputsPerGroup; ++o)
            expanded.weights[static_cast<std::size_t> (i) * layer.outputWidth + o] =
                layer.kernel[static_cast<std::size_t> (j) * layer.outputWidth + o];
    }
    return expanded;
}

// The input line cut into pieces on each of which every unit of the current layer is an affine function of the
// input: unit u on piece k is slopes[k * width + u] * x + offsets[k * width + u].
struct Pieces
{
    int width = 1;
    std::vector<double> bounds { -infinity, infinity }; // one more than the pieces, ascending
    std::vector<double> slopes { 1.0 };                 // the input itself to start with
    std::vector<double> offsets { 0.0 };

    int count() const noexcept { return static_cast<int> (bounds.size()) - 1; }
};

// Runs the pieces through one layer. A ReLU unit's pre-activation is affine on each piece, so the piece is cut
// where it crosses zero and the unit is either itself or zero on every part. Returns false once there are more
// pieces than a compiled curve may have.
bool propagate (const Pieces& in, const AffineLayer& layer, int outputsKept, Pieces& out)
{
    out.width = outputsKept;
    out.bounds.assign (1, -infinity);
    out.slopes.clear();
    out.offsets.clear();

    const auto width = static_cast<std::size_t> (outputsKept);
    std::vector<double> slope (width), offset (width), root (width), cuts;
    for (int k = 0; k < in.count(); ++k)
    {
        const double* inSlopes = in.slopes.data() + static_cast<std::size_t> (k) * in.width;
        const double* inOffsets = in.offsets.data() + static_cast<std::size_t> (k) * in.width;
        for (std::size_t o = 0; o < width; ++o)
        {
            slope[o] = 0.0;
            offset[o] = layer.bias[o];
            for (int i = 0; i < layer.inputWidth; ++i)
            {
                const double w = layer.weights[static_cast<std::size_t> (i) * layer.outputWidth + o];
                slope[o] += w * inSlopes[i];
                offset[o] += w * inOffsets[i];
            }
        }

        const double low = in.bounds[static_cast<std::size_t> (k)];
        const double high = in.bounds[static_cast<std::size_t> (k) + 1];
        cuts.assign (1, low);
        if (layer.rectify)
        {
            for (std::size_t o = 0; o < width; ++o)
            {
                root[o] = slope[o] != 0.0 ? -offset[o] / slope[o] : infinity;
                if (root[o] > low && root[o] < high)
                    cuts.push_back (root[o]);
            }
            std::sort (cuts.begin(), cuts.end());
            cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());
        }
        cuts.push_back (high);

        for (std::size_t part = 0; part + 1 < cuts.size(); ++part)
        {
            for (std::size_t o = 0; o < width; ++o)
            {
                // Decided from the root, not from a value near it, so that each side of a cut agrees with the cut.
                const auto positive = [&] {
                    if (slope[o] == 0.0)
                        return offset[o] > 0.0;
                    return root[o] <= cuts[part] ? slope[o] > 0.0 : slope[o] < 0.0;
                };
                const bool kept = ! layer.rectify || positive();
                out.slopes.push_back (kept ? slope[o] : 0.0);
                out.offsets.push_back (kept ? offset[o] : 0.0);
            }
            out.bounds.push_back (cuts[part + 1]);
        }

        if (out.count() > PiecewiseLinearCurve::maxSegments)
            return false;
    }
    return true;
}

// The network's own float result for an input of 0, from the block evaluator, which the per-sample engine equals.
float networkValueAtZero (const ModelDocument& document)
{
    MemorylessNetwork network (document);
    network.prepare (1);
    const float zero = 0.0f;
    float value = 0.0f;
    network.process (&zero, &value, 1);
    return value;
}

// Enough for maxSegments segments: one fewer breakpoints, each step halving the candidates.
constexpr int maxSearchSteps = 12;
static_assert ((1 << maxSearchSteps) >= PiecewiseLinearCurve::maxSegments);

using Floats4 = float __attribute__ ((vector_size (16)));
using Floats2 = float __attribute__ ((vector_size (8)));
using Ints4 = std::int32_t __attribute__ ((vector_size (16)));
using Doubles2 = double __attribute__ ((vector_size (16)));

// Counts the keys at or below x, halving the range each step without a branch to mispredict.
template <int steps>
unsigned searchOne (const float* keys, float x) noexcept
{
    unsigned k = 0;
#pragma GCC unroll 16
    for (unsigned half = (1u << steps) >> 1; half != 0; half >>= 1)
        k += keys[k + half - 1] <= x ? half : 0;
    return k;
}

template <int steps, typename Line>
void evaluateBlock (const float* keys, const Line* lines, const float* input, float* output, int numSamples) noexcept
{
    int s = 0;

    // Four samples at a time, the search's compares and the lines' multiply-adds in vectors (SSE2 on x86-64, NEON
    // on 64-bit ARM); only the loads of each lane's key and line are its own, as neither instruction set gathers.
    // Every lane takes the steps and roundings of the one-sample form below, so both give the same bits.
    for (; s + 4 <= numSamples; s += 4)
    {
        Floats4 x;
        std::memcpy (&x, input + s, sizeof (x));

        Ints4 k {};
#pragma GCC unroll 16
        for (int half = (1 << steps) >> 1; half != 0; half >>= 1)
        {
            const Floats4 key { keys[k[0] + half - 1], keys[k[1] + half - 1], keys[k[2] + half - 1],
                                keys[k[3] + half - 1] };
            k += (key <= x) & half;
        }

        // In double, so that the intercept and slope times x cancel without float rounding where a segment
        // far from 0 is steep.
        const Doubles2 slopesLow { lines[k[0]].slope, lines[k[1]].slope };
        const Doubles2 slopesHigh { lines[k[2]].slope, lines[k[3]].slope };
        const Doubles2 interceptsLow { lines[k[0]].intercept, lines[k[1]].intercept };
        const Doubles2 interceptsHigh { lines[k[2]].intercept, lines[k[3]].intercept };
        const auto xLow = __builtin_convertvector (__builtin_shufflevector (x, x, 0, 1), Doubles2);
        const auto xHigh = __builtin_convertvector (__builtin_shufflevector (x, x, 2, 3), Doubles2);

        const auto low = __builtin_convertvector (interceptsLow + slopesLow * xLow, Floats2);
        const auto high = __builtin_convertvector (interceptsHigh + slopesHigh * xHigh, Floats2);
        std::memcpy (output + s, &low, sizeof (low));
        std::memcpy (output + s + 2, &high, sizeof (high));
    }

    for (; s < numSamples; ++s)
    {
        const float x = input[s];
        const auto& line = lines[searchOne<steps> (keys, x)];
        output[s] = static_cast<float> (line.intercept + line.slope * static_cast<double> (x));
    }
}

template <typename Line, std::size_t... steps>
std::array<void (*) (const float*, const Line*, const float*, float*, int) noexcept, sizeof...(steps)>
    evaluatorForSteps (std::index_sequence<steps...>)
{
    return { &evaluateBlock<static_cast<int> (steps), Line>... };
}

float smallestFloatNotBelow (double x)
{
    const auto rounded = static_cast<float> (x);
    return static_cast<double> (rounded) < x ? std::nextafter (rounded, std::numeric_limits<float>::infinity())
                                             : rounded;
}
} // namespace

bool PiecewiseLinearCurve::isPiecewiseLinear (const ModelDocument& document) noexcept
{
    if (! MemorylessNetwork::isMemoryless (document))
        return false;

    for (const auto& layer : document.getLayers())
        if (layer.kind != LayerKind::skipped && layer.activation != ActivationFunction::none
            && layer.activation != ActivationFunction::relu)
            return false;
    return true;
}

std::unique_ptr<PiecewiseLinearCurve> PiecewiseLinearCurve::create (const nlohmann::json& document)
{
    return create (ModelDocument (document));
}

std::unique_ptr<PiecewiseLinearCurve> PiecewiseLinearCurve::create (const ModelDocument& document)
{
    if (! isPiecewiseLinear (document))
        return nullptr;

    std::vector<AffineLayer> layers;
    for (const auto& layer : document.getLayers())
        if (layer.kind != LayerKind::skipped)
            layers.push_back (expand (layer));

    Pieces pieces, next;
    for (std::size_t l = 0; l < layers.size(); ++l)
    {
        // The model's output is the last layer's first unit; the others would only add cuts that change nothing.
        const int kept = l + 1 == layers.size() ? 1 : layers[l].outputWidth;
        if (! propagate (pieces, layers[l], kept, next))
            return nullptr;
        std::swap (pieces, next);
    }

    std::vector<double> breakpoints, slopes { pieces.slopes[0] }, intercepts { pieces.offsets[0] };
    for (int k = 1; k < pieces.count(); ++k)
    {
        const auto index = static_cast<std::size_t> (k);
        // Where a unit turns on or off without reaching the output, both sides come out the same line.
        if (pieces.slopes[index] == slopes.back() && pieces.offsets[index] == intercepts.back())
            continue;
        breakpoints.push_back (pieces.bounds[index]);
        slopes.push_back (pieces.slopes[index]);
        intercepts.push_back (pieces.offsets[index]);
    }

    // Silence comes out exactly as the network makes it, not off by the float rounding the network made there,
    // so that a curve through the origin in the network's own arithmetic keeps silence silent. Shifting every
    // line by that rounding keeps the curve continuous.
    const double atZero = networkValueAtZero (document);
    const auto zeroSegment = static_cast<std::size_t> (
        std::upper_bound (breakpoints.begin(), breakpoints.end(), 0.0) - breakpoints.begin());
    const double shift = atZero - intercepts[zeroSegment];
    for (std::size_t k = 0; k < intercepts.size(); ++k)
    {
        const bool startsAtOrBelowZero = k == 0 || breakpoints[k - 1] <= 0.0;
        const bool endsAtOrAboveZero = k == breakpoints.size() || breakpoints[k] >= 0.0;
        intercepts[k] = startsAtOrBelowZero && endsAtOrAboveZero ? atZero : intercepts[k] + shift;
    }

    const auto finite = [] (const std::vector<double>& values) {
        return std::all_of (values.begin(), values.end(), [] (double v) { return std::isfinite (v); });
    };
    if (! finite (breakpoints) || ! finite (slopes) || ! finite (intercepts))
        return nullptr;

    return std::unique_ptr<PiecewiseLinearCurve> (
        new PiecewiseLinearCurve (std::move (breakpoints), std::move (slopes), std::move (intercepts)));
}

PiecewiseLinearCurve::PiecewiseLinearCurve (std::vector<double> breakpointsToUse, std::vector<double> slopesToUse,
                                            std::vector<double> interceptsToUse)
    : breakpoints (std::move (breakpointsToUse)), slopes (std::move (slopesToUse)),
      intercepts (std::move (interceptsToUse))
{
    std::size_t steps = 0;
    while ((std::size_t (1) << steps) - 1 < breakpoints.size())
        ++steps;

    const std::size_t paddedSegments = std::size_t (1) << steps;
    searchKeys.assign (paddedSegments - 1, std::numeric_limits<float>::infinity());
    std::transform (breakpoints.begin(), breakpoints.end(), searchKeys.begin(), smallestFloatNotBelow);

    for (std::size_t k = 0; k < paddedSegments; ++k)
    {
        const std::size_t segment = std::min (k, slopes.size() - 1);
        lines.push_back ({ slopes[segment], intercepts[segment] });
    }

    evaluator = evaluatorForSteps<Line> (std::make_index_sequence<maxSearchSteps + 1>())[steps];
}

void PiecewiseLinearCurve::process (const float* input, float* output, int numSamples) const noexcept
{
    evaluator (searchKeys.data(), lines.data(), input, output, numSamples);
}

} // namespace dirazozu2
