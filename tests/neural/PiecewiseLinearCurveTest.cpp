// Checks that a ReLU network compiles to the exact curve it computes, that the block evaluator differs from that
// curve by no more than its own float rounding, and that only piecewise-linear documents compile.
#include <MemorylessNetwork.h>
#include <PiecewiseLinearCurve.h>

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;
using dirazozu2::LayerKind;
using dirazozu2::MemorylessNetwork;
using dirazozu2::ModelDocument;
using dirazozu2::PiecewiseLinearCurve;

// Full scale pushed by the largest drive stays within this; the curve must hold over all of it.
constexpr float inputReach = 8.0f;

// One float rounding moves a value by at most this fraction of it.
constexpr double floatUnitRoundoff = 0x1p-24;

// Double rounding in the reference and in the compiled lines: their terms stay below about 1e4 even at the
// farthest inputs probed, so around 1e-12, far below anything a float result can show.
constexpr double doubleRounding = 1.0e-10;

struct ExactValue
{
    double value;
    // How far any float evaluation that rounds each product and each sum once can be from value: for a sum of a
    // bias and n products, gamma (n + 1) times the sum of their magnitudes (Higham's bound for recursive
    // summation), plus the errors of the inputs carried through the weights. ReLU never enlarges an error.
    double floatRoundingBound;
};

// The document evaluated in double: for float weights, its exact curve up to double rounding.
class ExactNetwork
{
public:
    explicit ExactNetwork (const json& document) : model (document) {}

    ExactValue operator() (double x) const
    {
        std::vector<double> values { x }, errors { 0.0 };
        for (const auto& layer : model.getLayers())
        {
            if (layer.kind == LayerKind::skipped)
                continue;

            const int inputsPerGroup = layer.inputWidth / layer.groups;
            const int outputsPerGroup = layer.outputWidth / layer.groups;
            const double roundings = (inputsPerGroup + 1) * floatUnitRoundoff;
            const double gamma = roundings / (1.0 - roundings);

            std::vector<double> nextValues, nextErrors;
            for (int o = 0; o < layer.outputWidth; ++o)
            {
                const int firstInput = o / outputsPerGroup * inputsPerGroup;
                double sum = layer.bias[static_cast<std::size_t> (o)];
                double magnitude = std::abs (sum);
                double carried = 0.0;
                for (int j = 0; j < inputsPerGroup; ++j)
                {
                    const double w = layer.kernel[static_cast<std::size_t> (j * layer.outputWidth + o)];
                    const auto i = static_cast<std::size_t> (firstInput + j);
                    sum += w * values[i];
                    magnitude += std::abs (w) * (std::abs (values[i]) + errors[i]);
                    carried += std::abs (w) * errors[i];
                }
                const bool rectified = layer.activation == dirazozu2::ActivationFunction::relu;
                nextValues.push_back (rectified ? std::max (sum, 0.0) : sum);
                nextErrors.push_back (carried + gamma * magnitude);
            }
            values = std::move (nextValues);
            errors = std::move (nextErrors);
        }
        return { values[0], errors[0] };
    }

private:
    ModelDocument model;
};

json randomMatrix (std::mt19937& random, int rows, int columns, float reach)
{
    std::uniform_real_distribution<float> value (-reach, reach);
    json matrix = json::array();
    for (int r = 0; r < rows; ++r)
    {
        json row = json::array();
        for (int c = 0; c < columns; ++c)
            row.push_back (value (random));
        matrix.push_back (row);
    }
    return matrix;
}

// One input, then layers of the given output widths drawn from dense, time-distributed-dense and single-tap
// conv1d (any dilation, any group count dividing both widths), with skipped layers between some of them. Hidden
// layers are mostly ReLU and sometimes linear. Weights of up to 1.5 / sqrt (fan-in) keep hidden values within a
// few times the input, as in trained models.
json randomReluDocument (unsigned seed, const std::vector<int>& widths, const char* lastActivation,
                         float biasReach)
{
    std::mt19937 random (seed);
    auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    const char* const types[] = { "dense", "time-distributed-dense", "conv1d" };

    json layers = json::array();
    int width = 1;
    for (std::size_t k = 0; k < widths.size(); ++k)
    {
        if (pick (0, 3) == 0)
            layers.push_back (
                { { "type", "unknown" }, { "shape", { nullptr, pick (1, 9) } }, { "weights", json::array() } });

        const int outputs = widths[k];
        const bool last = k + 1 == widths.size();
        const std::string type = types[pick (0, 2)];
        json layer { { "type", type },
                     { "activation", last ? lastActivation : (pick (0, 4) == 0 ? "" : "relu") },
                     { "shape", { nullptr, nullptr, outputs } } };

        int groups = 1;
        if (type == "conv1d")
        {
            std::vector<int> commonDivisors;
            for (int g = 1; g <= std::min (width, outputs); ++g)
                if (width % g == 0 && outputs % g == 0)
                    commonDivisors.push_back (g);
            groups = commonDivisors[static_cast<std::size_t> (pick (0, static_cast<int> (commonDivisors.size()) - 1))];
            layer["kernel_size"] = { 1 };
            layer["dilation"] = { pick (1, 1000) };
            layer["groups"] = groups;
        }

        const int fanIn = width / groups;
        const json kernel = randomMatrix (random, fanIn, outputs, 1.5f / std::sqrt (static_cast<float> (fanIn)));
        const json bias = biasReach > 0.0f ? randomMatrix (random, 1, outputs, biasReach)[0] : json (outputs, 0.0);
        layer["weights"] = { type == "conv1d" ? json::array ({ kernel }) : kernel, bias };
        layers.push_back (layer);
        width = outputs;
    }
    return { { "in_shape", { nullptr, nullptr, 1 } }, { "layers", layers } };
}

struct CurveCase
{
    const char* name;
    std::function<json()> document;
};

void PrintTo (const CurveCase& curveCase, std::ostream* os) { *os << curveCase.name; }

const CurveCase curveCases[] {
    { "BuiltInClean", [] { return json::parse (BinaryData::test1_json); } },
    { "BuiltInMedium", [] { return json::parse (BinaryData::test2_json); } },
    { "BuiltInDirty", [] { return json::parse (BinaryData::test3_json); } },
    { "OneLinearLayer", [] { return randomReluDocument (1, { 1 }, "", 0.5f); } },
    { "OneHiddenLayer", [] { return randomReluDocument (2, { 8, 1 }, "", 0.5f); } },
    { "WideHiddenLayer", [] { return randomReluDocument (3, { 64, 1 }, "", 0.5f); } },
    { "BuiltInShape", [] { return randomReluDocument (4, { 24, 24, 24, 24, 1 }, "", 0.5f); } },
    { "DeepAndNarrow", [] { return randomReluDocument (5, { 3, 4, 3, 4, 3, 4, 3, 1 }, "", 0.5f); } },
    { "WideAndDeep", [] { return randomReluDocument (6, { 30, 30, 30, 30, 1 }, "", 0.5f); } },
    { "RectifiedOutput", [] { return randomReluDocument (7, { 16, 16, 1 }, "relu", 0.5f); } },
    { "WideOutputOfWhichTheFirstCounts", [] { return randomReluDocument (8, { 12, 12, 5 }, "", 0.5f); } },
    { "GroupedConvolutions", [] { return randomReluDocument (9, { 12, 12, 12, 6, 1 }, "", 0.5f); } },
    { "NoBiases", [] { return randomReluDocument (10, { 16, 16, 16, 1 }, "", 0.0f); } },
    { "LargeBiases", [] { return randomReluDocument (11, { 20, 20, 1 }, "", 6.0f); } },
};

float evaluateOne (MemorylessNetwork& network, float x)
{
    float y = 0.0f;
    network.process (&x, &y, 1);
    return y;
}

// A dense grid over the input range, every float from two below to two above each breakpoint in it (the segment
// boundary must fall exactly between them), both zeros, and inputs beyond the outermost breakpoints.
std::vector<float> probeInputs (const PiecewiseLinearCurve& curve)
{
    constexpr int gridPoints = 16001;
    std::vector<float> inputs;
    for (int i = 0; i < gridPoints; ++i)
        inputs.push_back (-inputReach + 2.0f * inputReach * static_cast<float> (i) / (gridPoints - 1));

    const auto& breakpoints = curve.getBreakpoints();
    for (double breakpoint : breakpoints)
    {
        if (std::abs (breakpoint) > inputReach)
            continue;
        float x = static_cast<float> (breakpoint);
        x = std::nextafter (std::nextafter (x, -inputReach), -inputReach);
        for (int k = 0; k < 5; ++k, x = std::nextafter (x, inputReach))
            inputs.push_back (x);
    }

    inputs.insert (inputs.end(), { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min() });
    if (! breakpoints.empty())
        for (double outside : { breakpoints.front() - 1.0 - std::abs (breakpoints.front()),
                                breakpoints.back() + 1.0 + std::abs (breakpoints.back()) })
            inputs.push_back (static_cast<float> (outside));
    return inputs;
}

class PiecewiseLinearCurveOf : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (PiecewiseLinearCurveOf, EqualsTheExactCurveAndTheBlockEvaluatorWithinItsRounding)
{
    const json document = GetParam().document();
    const auto curve = PiecewiseLinearCurve::create (document);
    ASSERT_NE (curve, nullptr);
    auto network = MemorylessNetwork::create (document);
    const ExactNetwork exact (document);

    const auto inputs = probeInputs (*curve);
    const int count = static_cast<int> (inputs.size());
    std::vector<float> compiled (inputs.size()), evaluated (inputs.size());
    curve->process (inputs.data(), compiled.data(), count);
    network->prepare (count);
    network->process (inputs.data(), evaluated.data(), count);

    // The curve moves every line by the network's float rounding at 0, so that silence maps exactly.
    const double shift = evaluateOne (*network, 0.0f) - exact (0.0).value;

    for (int s = 0; s < count; ++s)
    {
        const auto reference = exact (inputs[static_cast<std::size_t> (s)]);
        const double curveTolerance =
            std::abs (shift) + floatUnitRoundoff * (std::abs (reference.value) + std::abs (shift)) + doubleRounding;
        ASSERT_NEAR (compiled[static_cast<std::size_t> (s)], reference.value, curveTolerance)
            << "input " << inputs[static_cast<std::size_t> (s)];
        ASSERT_NEAR (compiled[static_cast<std::size_t> (s)], evaluated[static_cast<std::size_t> (s)],
                     curveTolerance + reference.floatRoundingBound)
            << "input " << inputs[static_cast<std::size_t> (s)];
    }

    auto inPlace = inputs;
    curve->process (inPlace.data(), inPlace.data(), count);
    EXPECT_EQ (inPlace, compiled);

    // Blocks run four samples at a time in vectors; alone, a sample takes the one-sample form: the same bits.
    std::vector<float> oneByOne (inputs.size());
    for (std::size_t s = 0; s < inputs.size(); ++s)
        curve->process (&inputs[s], &oneByOne[s], 1);
    EXPECT_EQ (oneByOne, compiled);
}

TEST_P (PiecewiseLinearCurveOf, MapsSilenceExactlyWhereTheNetworkDoes)
{
    const json document = GetParam().document();
    const auto curve = PiecewiseLinearCurve::create (document);
    ASSERT_NE (curve, nullptr);
    auto network = MemorylessNetwork::create (document);
    network->prepare (1);

    const float zeros[] = { 0.0f, -0.0f };
    float out[2] = { 1.0f, 1.0f };
    curve->process (zeros, out, 2);
    const float expected = evaluateOne (*network, 0.0f);
    EXPECT_EQ (out[0], expected);
    EXPECT_EQ (out[1], expected);
}

TEST_P (PiecewiseLinearCurveOf, LinesMeetAtEveryBreakpointAndNeighboursDiffer)
{
    const auto curve = PiecewiseLinearCurve::create (GetParam().document());
    ASSERT_NE (curve, nullptr);
    const auto& breakpoints = curve->getBreakpoints();
    const auto& slopes = curve->getSlopes();
    const auto& intercepts = curve->getIntercepts();
    ASSERT_EQ (slopes.size(), breakpoints.size() + 1);
    ASSERT_EQ (intercepts.size(), slopes.size());
    EXPECT_EQ (curve->getNumSegments(), static_cast<int> (slopes.size()));

    for (std::size_t k = 0; k < breakpoints.size(); ++k)
    {
        const double x = breakpoints[k];
        if (k > 0)
        {
            EXPECT_LT (breakpoints[k - 1], x);
        }
        const double left = slopes[k] * x + intercepts[k];
        const double right = slopes[k + 1] * x + intercepts[k + 1];
        // Each side is a sum of terms no larger than these; double rounding leaves ~1e-16 of them.
        const double scale = std::abs (slopes[k] * x) + std::abs (intercepts[k]) + std::abs (slopes[k + 1] * x)
                             + std::abs (intercepts[k + 1]);
        EXPECT_NEAR (left, right, 1.0e-12 * (1.0 + scale)) << "breakpoint " << k << " at " << x;
        EXPECT_FALSE (slopes[k] == slopes[k + 1] && intercepts[k] == intercepts[k + 1])
            << "breakpoint " << k << " separates one line";
    }
}

INSTANTIATE_TEST_SUITE_P (Documents, PiecewiseLinearCurveOf, ::testing::ValuesIn (curveCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The tent map t (x) = 2 relu (x) - 4 relu (x - 1/2) applied `depth` times: 2^depth pieces of slope +-2^depth over
// [0, 1], 0 to both sides (from depth 2 on), its peaks at the odd multiples of 2^-depth. Each layer holds
// 2 relu (t) and 2 relu (t - 1/2) of the previous t and doubles the segments, which nothing but exact splitting
// reproduces.
json composedTentMap (int depth)
{
    json layers = json::array();
    layers.push_back ({ { "type", "dense" }, { "activation", "relu" }, { "shape", { nullptr, 2 } },
                        { "weights", { { { 2.0, 2.0 } }, { 0.0, -1.0 } } } });
    for (int k = 1; k < depth; ++k)
        layers.push_back ({ { "type", "dense" }, { "activation", "relu" }, { "shape", { nullptr, 2 } },
                            { "weights", { { { 2.0, 2.0 }, { -4.0, -4.0 } }, { 0.0, -1.0 } } } });
    layers.push_back ({ { "type", "dense" }, { "activation", "" }, { "shape", { nullptr, 1 } },
                        { "weights", { { { 1.0 }, { -2.0 } }, { 0.0 } } } });
    return { { "in_shape", { nullptr, 1 } }, { "layers", layers } };
}

TEST (PiecewiseLinearCurveSplitting, ComposedTentMapsHaveEverySegmentWhereTheMathPutsIt)
{
    for (int depth = 2; depth <= 9; ++depth)
    {
        const auto curve = PiecewiseLinearCurve::create (composedTentMap (depth));
        ASSERT_NE (curve, nullptr) << "depth " << depth;
        const int pieces = 1 << depth;
        const auto& breakpoints = curve->getBreakpoints();
        ASSERT_EQ (curve->getNumSegments(), pieces + 2) << "depth " << depth;

        for (int j = 0; j <= pieces; ++j)
        {
            const double x = std::ldexp (static_cast<double> (j), -depth);
            EXPECT_EQ (breakpoints[static_cast<std::size_t> (j)], x) << "depth " << depth;
            const double peak = j % 2 == 1 ? 1.0 : 0.0;
            const auto k = static_cast<std::size_t> (j) + 1; // the segment starting at x
            EXPECT_EQ (curve->getSlopes()[k] * x + curve->getIntercepts()[k], peak) << "depth " << depth << " at " << x;
        }
        EXPECT_EQ (curve->getSlopes().front(), 0.0);
        EXPECT_EQ (curve->getSlopes().back(), 0.0);
    }
}

TEST (PiecewiseLinearCurveSplitting, ACurveOfMoreThanTheMostSegmentsIsLeftToTheBlockEvaluator)
{
    int depth = 2;
    while ((1 << depth) + 2 <= PiecewiseLinearCurve::maxSegments)
        ++depth;

    EXPECT_EQ (PiecewiseLinearCurve::create (composedTentMap (depth)), nullptr);
    EXPECT_NE (MemorylessNetwork::create (composedTentMap (depth)), nullptr);
    EXPECT_NE (PiecewiseLinearCurve::create (composedTentMap (depth - 1)), nullptr);
}

json singleLayerDocument (int inputWidth, json layer)
{
    return { { "in_shape", { nullptr, nullptr, inputWidth } }, { "layers", json::array ({ std::move (layer) }) } };
}

json constant (int rows, int columns) { return json (rows, json (columns, 0.25)); }

struct RefusedCase
{
    const char* name;
    json document;
};

void PrintTo (const RefusedCase& refusedCase, std::ostream* os) { *os << refusedCase.name; }

class PiecewiseLinearCurveRefuses : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P (PiecewiseLinearCurveRefuses, DocumentsWhoseCurveIsNotPiecewiseLinear)
{
    const json& document = GetParam().document;
    ASSERT_NO_THROW (ModelDocument { document }) << "the case must be well formed";
    EXPECT_FALSE (PiecewiseLinearCurve::isPiecewiseLinear (ModelDocument (document)));
    EXPECT_EQ (PiecewiseLinearCurve::create (document), nullptr);
}

// A ReLU document of two hidden layers whose first evaluated layer applies the given activation instead.
json withHiddenActivation (const char* activation)
{
    json document = randomReluDocument (13, { 4, 4, 1 }, "", 0.5f);
    auto layer = document["layers"].begin();
    while ((*layer)["type"] == "unknown")
        ++layer;
    (*layer)["activation"] = activation;
    return document;
}

json twoTapConvolution()
{
    return singleLayerDocument (1, { { "type", "conv1d" }, { "activation", "relu" }, { "shape", { nullptr, 2 } },
                                     { "kernel_size", 2 }, { "dilation", 1 },
                                     { "weights", { json::array ({ constant (1, 2), constant (1, 2) }),
                                                    json (2, 0.0) } } });
}

json recurrent (const char* type, int gates, json bias)
{
    return singleLayerDocument (1, { { "type", type }, { "shape", { nullptr, 2 } },
                                     { "weights", { constant (1, 2 * gates), constant (2, 2 * gates), bias } } });
}

json twoInputs()
{
    return singleLayerDocument (2, { { "type", "dense" }, { "activation", "relu" }, { "shape", { nullptr, 1 } },
                                     { "weights", { constant (2, 1) } } });
}

INSTANTIATE_TEST_SUITE_P (
    NotPiecewiseLinear, PiecewiseLinearCurveRefuses,
    ::testing::Values (RefusedCase { "TanhHidden", withHiddenActivation ("tanh") },
                       RefusedCase { "SigmoidHidden", withHiddenActivation ("sigmoid") },
                       RefusedCase { "EluHidden", withHiddenActivation ("elu") },
                       RefusedCase { "TanhOutput", randomReluDocument (12, { 3, 1 }, "tanh", 0.5f) },
                       RefusedCase { "SoftmaxOutput", randomReluDocument (12, { 3, 1 }, "softmax", 0.5f) },
                       RefusedCase { "ConvolutionWithTwoTaps", twoTapConvolution() },
                       RefusedCase { "Gru", recurrent ("gru", 3, constant (2, 6)) },
                       RefusedCase { "Lstm", recurrent ("lstm", 4, json (8, 0.0)) },
                       RefusedCase { "TwoInputs", twoInputs() }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (PiecewiseLinearCurveDocument, AMalformedOneThrowsTheDocumentError)
{
    json document = randomReluDocument (14, { 4, 1 }, "", 0.5f);
    document["layers"].back()["weights"][0].erase (0);
    EXPECT_THROW (PiecewiseLinearCurve::create (document), dirazozu2::ModelDocumentError);
}

} // namespace
