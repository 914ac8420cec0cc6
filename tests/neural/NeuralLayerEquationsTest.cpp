// Checks that every layer type of the model engine computes what the model format's equations give.
#include <RTNeural/RTNeural.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;
using Matrix = std::vector<std::vector<float>>;

// The engine sums at most a few dozen float products of magnitude below 2 per output; float rounding (2^-24
// relative per operation) keeps such sums well within 1e-6 of the exact value, the agreement the format asks of
// a conforming engine. The reference below runs in double, so the difference is the engine's rounding alone.
constexpr double floatTolerance = 1.0e-6;

// Deterministic, irregular weights in [-scale, scale], exactly representable as float.
Matrix weights (int rows, int columns, int salt, float scale = 0.8f)
{
    // The sine's argument grows with the cell's running index, and salt shifts its phase. Cell (0,
    // 0) with salt 1 is 0.8 x sin (0.91), about 0.63. Equal salts repeat values, so each matrix or
    // vector within a test takes a salt of its own; otherwise a mix-up of two of them could go
    // unnoticed.
    Matrix m (static_cast<std::size_t> (rows), std::vector<float> (static_cast<std::size_t> (columns)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            m[r][c] = scale * static_cast<float> (std::sin (1.37 * (r * columns + c) + 0.61 * salt + 0.3));
    return m;
}

std::vector<float> vectorOf (int size, int salt, float scale = 0.8f) { return weights (1, size, salt, scale)[0]; }

json document (int inputWidth, json layers)
{
    return json { { "in_shape", { nullptr, nullptr, inputWidth } }, { "layers", std::move (layers) } };
}

json shape (int width) { return { nullptr, nullptr, width }; }

double logistic (double x) { return 1.0 / (1.0 + std::exp (-x)); }

// The bias fixes the number of outputs, so a layer without one needs a vector of zeros here and
// not an empty vector. Kernel rows are inputs and columns are outputs. Each weight is widened to
// double before the product, which keeps float rounding out of the reference.
std::vector<double> affine (const std::vector<double>& x, const Matrix& kernel, const std::vector<float>& bias)
{
    std::vector<double> y (bias.begin(), bias.end());
    for (std::size_t o = 0; o < y.size(); ++o)
        for (std::size_t i = 0; i < x.size(); ++i)
            y[o] += double (kernel[i][o]) * x[i];
    return y;
}

// A name that matches no branch, the empty one included, returns the values unchanged.
std::vector<double> applyActivation (const std::string& name, std::vector<double> y)
{
    // Softmax needs the sum over the whole vector, so it cannot go through the element-by-element
    // loop below. The first pass replaces each value with its exponential while adding it up.
    // Inputs 0 and ln 3 become 1 and 3, the sum is 4, and the results are 0.25 and 0.75.
    if (name == "softmax")
    {
        double sum = 0.0;
        for (auto& v : y)
            sum += (v = std::exp (v));
        for (auto& v : y)
            v /= sum;
        return y;
    }
    for (auto& v : y)
    {
        if (name == "tanh")
            v = std::tanh (v);
        else if (name == "relu")
            v = std::max (v, 0.0);
        else if (name == "sigmoid")
            v = logistic (v);
        else if (name == "elu")
            v = v > 0.0 ? v : std::exp (v) - 1.0;
    }
    return y;
}

// Each call advances the model by one step, so for layers with history the order and number of
// calls matter. The input goes in as a bare pointer and must hold as many values as the model has
// inputs. The outputs are copied out, so two results can be compared side by side.
std::vector<double> run (RTNeural::Model<float>& model, const std::vector<float>& input)
{
    const float first = model.forward (input.data());
    const float* outputs = model.getOutputs();
    EXPECT_EQ (first, outputs[0]) << "forward returns element 0 of the last layer's output";
    return std::vector<double> (outputs, outputs + model.getOutSize());
}

void expectNear (const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what)
{
    // Stops before the loop could read past the shorter vector. ASSERT leaves only this helper, so
    // the calling test carries on with its next step.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (actual[k], expected[k], floatTolerance) << what << ", output " << k;
}

// The activation can be absent, empty or named. The first two must both pass the sums through
// unchanged.
struct DenseCase
{
    const char* type;
    json activation; // null: key absent
    bool withBias;
};

class NeuralDenseLayer : public ::testing::TestWithParam<DenseCase>
{
};

TEST_P (NeuralDenseLayer, ComputesBiasPlusInputTimesKernelThenActivation)
{
    const auto& c = GetParam();
    const Matrix kernel = weights (3, 4, 1, 1.5f);
    const std::vector<float> bias = vectorOf (4, 2, 0.5f);
    // The weights begin as a list holding only the kernel, and the bias, if there is one, becomes
    // its second entry. A layer without bias thus has a shorter list, not a list with zeros in it.
    json layer { { "type", c.type }, { "shape", shape (4) }, { "weights", json::array ({ kernel }) } };
    if (c.withBias)
        layer["weights"].push_back (bias);
    // For a null case the key is left out altogether and not written as null.
    if (! c.activation.is_null())
        layer["activation"] = c.activation;
    auto model = RTNeural::json_parser::parseJson<float> (document (3, json::array ({ layer })), false);

    const std::string activationName = c.activation.is_null() ? "" : c.activation.get<std::string>();
    const std::vector<float> noBias (4, 0.0f);
    // Inputs of both signs, so that relu and elu meet negative sums.
    for (const std::vector<float>& input : { std::vector<float> { 0.5f, -0.25f, 0.75f },
                                             std::vector<float> { -0.9f, 0.3f, -0.6f } })
    {
        // The inner braces build a vector of double from the float input, as affine expects.
        const auto expected = applyActivation (activationName,
                                               affine ({ input.begin(), input.end() }, kernel,
                                                       c.withBias ? bias : noBias));
        expectNear (run (*model, input), expected, std::string (c.type) + " " + activationName);
    }
}

// The first two cases differ only in an empty against an absent activation and must give the same
// result. The last one shows that time-distributed-dense follows the same equation as dense.
INSTANTIATE_TEST_SUITE_P (EveryActivation, NeuralDenseLayer,
                          ::testing::Values (DenseCase { "dense", "", true },
                                             DenseCase { "dense", nullptr, true },
                                             DenseCase { "dense", "tanh", true },
                                             DenseCase { "dense", "relu", true },
                                             DenseCase { "dense", "sigmoid", true },
                                             DenseCase { "dense", "softmax", true },
                                             DenseCase { "dense", "elu", true },
                                             DenseCase { "dense", "tanh", false },
                                             DenseCase { "time-distributed-dense", "elu", true }));

TEST (NeuralLayerEquations, SoftmaxOutputsArePositiveAndSumToOne)
{
    const json layer { { "type", "dense" }, { "activation", "softmax" }, { "shape", shape (5) },
                       { "weights", { weights (2, 5, 3, 2.0f), vectorOf (5, 4) } } };
    auto model = RTNeural::json_parser::parseJson<float> (document (2, json::array ({ layer })), false);
    const std::vector<float> input { 0.7f, -0.4f };
    const auto outputs = run (*model, input);

    // These two properties hold for a softmax whatever the weights are, so this check does not
    // depend on the reference functions above.
    double sum = 0.0;
    for (double v : outputs)
    {
        EXPECT_GT (v, 0.0);
        sum += v;
    }
    EXPECT_NEAR (sum, 1.0, floatTolerance);
}

// conv1d with 3 taps, dilation 2 and 2 groups: 4 inputs (2 per group) to 6 outputs (3 per group).
struct ConvolutionFixture
{
    // The layer looks back (3 - 1) x 2 = 4 steps. Inputs and outputs must both be multiples of
    // groups, as the code below divides by it.
    static constexpr int taps = 3, dilation = 2, groups = 2, inputs = 4, outputs = 6;
    std::vector<Matrix> kernel; // [tap][input within group][output]
    std::vector<float> bias = vectorOf (outputs, 9, 0.3f);

    ConvolutionFixture()
    {
        // Each tap has its own salt, so taps applied in the wrong order would give different sums.
        // Rows count the inputs within a group, while columns run over the outputs of both groups.
        for (int t = 0; t < taps; ++t)
            kernel.push_back (weights (inputs / groups, outputs, 10 + t));
    }

    // The sizes come in as JSON so that a test can write them either as one-element arrays or as
    // bare numbers.
    json layer (const json& kernelSize, const json& dilationValue) const
    {
        return { { "type", "conv1d" }, { "activation", "" }, { "shape", shape (outputs) },
                 { "kernel_size", kernelSize }, { "dilation", dilationValue }, { "groups", groups },
                 { "weights", { kernel, bias } } };
    }

    // Nine steps cover both situations: steps 0 to 3 still reach back before the start, and steps
    // 4 to 8 have their full history.
    static std::vector<std::vector<float>> inputSequence()
    {
        std::vector<std::vector<float>> steps;
        for (int n = 0; n < 9; ++n)
            steps.push_back (vectorOf (inputs, 20 + n));
        return steps;
    }

    // y[n][o] = b[o] + sum over taps t and inputs j of its group of W[t][j][o] * x[n - (K-1-t) d][g * in/G + j]
    std::vector<double> expected (const std::vector<std::vector<float>>& x, int n) const
    {
        std::vector<double> y (bias.begin(), bias.end());
        for (int o = 0; o < outputs; ++o)
        {
            // Three outputs belong to each group, so outputs 0 to 2 give group 0 and outputs 3 to
            // 5 give group 1, which reads inputs 2 and 3.
            const int g = o / (outputs / groups);
            for (int t = 0; t < taps; ++t)
            {
                // The last tap reads the current step and the first tap the oldest. At n = 5 the
                // three taps read steps 1, 3 and 5; at n = 1 they would read -3, -1 and 1, so only
                // the last one counts.
                const int step = n - (taps - 1 - t) * dilation;
                if (step < 0)
                    continue; // before the first step the input counts as zero
                for (int j = 0; j < inputs / groups; ++j)
                    y[o] += double (kernel[t][j][o]) * x[step][g * (inputs / groups) + j];
            }
        }
        return y;
    }
};

TEST (NeuralLayerEquations, DilatedGroupedConvolutionCarriesItsHistoryAcrossSteps)
{
    const ConvolutionFixture conv;
    auto model = RTNeural::json_parser::parseJson<float> (
        document (conv.inputs, json::array ({ conv.layer ({ conv.taps }, { conv.dilation }) })), false);
    const auto x = ConvolutionFixture::inputSequence();

    // The model is not reset between steps, so from step 2 onwards the result depends on inputs
    // the engine has kept from earlier calls.
    for (int n = 0; n < static_cast<int> (x.size()); ++n)
        expectNear (run (*model, x[n]), conv.expected (x, n), "step " + std::to_string (n));
}

TEST (NeuralLayerEquations, ResetClearsConvolutionHistory)
{
    const ConvolutionFixture conv;
    auto model = RTNeural::json_parser::parseJson<float> (
        document (conv.inputs, json::array ({ conv.layer ({ conv.taps }, { conv.dilation }) })), false);
    const auto x = ConvolutionFixture::inputSequence();
    // Fills the history with non-zero values; the outputs are not needed.
    for (const auto& step : x)
        run (*model, step);

    model->reset();
    // Only steps 0 to 3 can reveal leftover history, since the expected values count missing
    // inputs as zero there. From step 4 on, the window holds only inputs given after the reset.
    for (int n = 0; n < static_cast<int> (x.size()); ++n)
        expectNear (run (*model, x[n]), conv.expected (x, n), "after reset, step " + std::to_string (n));
}

TEST (NeuralLayerEquations, ConvolutionSizesMayBeBareNumbers)
{
    const ConvolutionFixture conv;
    auto asArrays = RTNeural::json_parser::parseJson<float> (
        document (conv.inputs, json::array ({ conv.layer ({ conv.taps }, { conv.dilation }) })), false);
    auto asNumbers = RTNeural::json_parser::parseJson<float> (
        document (conv.inputs, json::array ({ conv.layer (conv.taps, conv.dilation) })), false);

    // Compared exactly and not within a tolerance: both models have the same weights and sizes, so
    // they should perform the same arithmetic.
    for (const auto& step : ConvolutionFixture::inputSequence())
        EXPECT_EQ (run (*asArrays, step), run (*asNumbers, step));
}

// Runs `steps` of a recurrent reference, returning the output after each step.
using RecurrentStep = std::function<std::vector<double> (const std::vector<float>& x)>;

// The input depends only on the step number, so a second call replays the same sequence. The
// reference changes its own state and must therefore be called exactly once per step, in step with
// the model.
void expectSequence (RTNeural::Model<float>& model, const RecurrentStep& reference, int inputs, int steps)
{
    for (int n = 0; n < steps; ++n)
    {
        const auto x = vectorOf (inputs, 40 + n, 1.2f);
        expectNear (run (model, x), reference (x), "step " + std::to_string (n));
    }
}

TEST (NeuralLayerEquations, GruFollowsKerasEquationsWithResetAfterAndKeepsStateUntilReset)
{
    constexpr int inputs = 2, width = 3, steps = 6;
    // The columns hold three blocks of width 3: update gate, reset gate and candidate. Unit k of a
    // block is in column block x 3 + k, so the candidate's unit 1 is column 7.
    const Matrix kernel = weights (inputs, 3 * width, 50);
    const Matrix recurrent = weights (width, 3 * width, 51);
    // There are two bias rows, one for the input side and one for the recurrent side. The
    // reset-after form needs them apart, because the reset gate scales the recurrent bias as well.
    const Matrix bias = weights (2, 3 * width, 52, 0.4f);
    const json layer { { "type", "gru" }, { "activation", "tanh" }, { "shape", shape (width) },
                       { "weights", { kernel, recurrent, bias } } };
    auto model = RTNeural::json_parser::parseJson<float> (document (inputs, json::array ({ layer })), false);

    std::vector<double> h (width, 0.0);
    const RecurrentStep gru = [&] (const std::vector<float>& x) {
        // Returns one half of a gate's sum, either the input side or the recurrent side with its
        // own bias. The gates add both halves, but the candidate multiplies only the recurrent
        // half by r, so the halves cannot be merged here.
        auto gate = [&] (int block, int k, const std::vector<double>& state, bool recurrentSide) {
            double sum = recurrentSide ? bias[1][block * width + k] : bias[0][block * width + k];
            if (recurrentSide)
                for (int j = 0; j < width; ++j)
                    sum += double (recurrent[j][block * width + k]) * state[j];
            else
                for (int i = 0; i < inputs; ++i)
                    sum += double (kernel[i][block * width + k]) * x[i];
            return sum;
        };
        // The new state is collected separately because each unit reads all of the old h. Writing
        // h[0] in place would feed the new value into units 1 and 2.
        std::vector<double> next (width);
        for (int k = 0; k < width; ++k)
        {
            const double z = logistic (gate (0, k, h, false) + gate (0, k, h, true));
            const double r = logistic (gate (1, k, h, false) + gate (1, k, h, true));
            const double n = std::tanh (gate (2, k, h, false) + r * gate (2, k, h, true));
            // With z near 1 the unit keeps its old state, and with z near 0 it takes the
            // candidate.
            next[k] = (1.0 - z) * n + z * h[k];
        }
        return h = next;
    };

    expectSequence (*model, gru, inputs, steps);
    // Model and reference must both return to zero before the replay. State left in the model
    // would already show at the first step.
    model->reset();
    h.assign (width, 0.0);
    expectSequence (*model, gru, inputs, steps);
}

TEST (NeuralLayerEquations, LstmFollowsKerasEquationsAndKeepsStateUntilReset)
{
    constexpr int inputs = 2, width = 3, steps = 6;
    // The columns hold four blocks of width 3 in the order input gate, forget gate, candidate,
    // output gate. Unlike the GRU above, one bias vector of 12 values serves both sides.
    const Matrix kernel = weights (inputs, 4 * width, 60);
    const Matrix recurrent = weights (width, 4 * width, 61);
    const std::vector<float> bias = vectorOf (4 * width, 62, 0.4f);
    const json layer { { "type", "lstm" }, { "shape", shape (width) }, { "weights", { kernel, recurrent, bias } } };
    auto model = RTNeural::json_parser::parseJson<float> (document (inputs, json::array ({ layer })), false);

    std::vector<double> h (width, 0.0), c (width, 0.0);
    const RecurrentStep lstm = [&] (const std::vector<float>& x) {
        auto gate = [&] (int block, int k) {
            double sum = bias[block * width + k];
            for (int i = 0; i < inputs; ++i)
                sum += double (kernel[i][block * width + k]) * x[i];
            for (int j = 0; j < width; ++j)
                sum += double (recurrent[j][block * width + k]) * h[j];
            return sum;
        };
        // The gates of every unit read the old h, so the new one is kept apart until the loop
        // ends. The cell state c can be updated in place, since c[k] is used by unit k alone.
        std::vector<double> nextH (width);
        for (int k = 0; k < width; ++k)
        {
            const double i = logistic (gate (0, k)), f = logistic (gate (1, k));
            const double g = std::tanh (gate (2, k)), o = logistic (gate (3, k));
            // The right-hand side uses the cell value of the previous step, and the output on the
            // next line uses the new one, so these two lines cannot be swapped.
            c[k] = f * c[k] + i * g;
            nextH[k] = o * std::tanh (c[k]);
        }
        return h = nextH;
    };

    expectSequence (*model, lstm, inputs, steps);
    model->reset();
    // The LSTM carries two states, and both must be cleared to match a reset model.
    h.assign (width, 0.0);
    c.assign (width, 0.0);
    expectSequence (*model, lstm, inputs, steps);
}

TEST (NeuralLayerEquations, UnknownLayerIsSkippedWithItsActivation)
{
    const Matrix first = weights (1, 4, 70, 1.5f), second = weights (4, 1, 71);
    // The layers go from 1 to 4 to 1. The second kernel has 4 rows, so it fits only if the skipped
    // layer's width of 99 is ignored.
    const std::vector<float> firstBias = vectorOf (4, 72, 0.5f), secondBias = vectorOf (1, 73, 0.5f);
    const json layers = json::array (
        { { { "type", "dense" }, { "activation", "tanh" }, { "shape", shape (4) }, { "weights", { first, firstBias } } },
          // Its relu would zero the negative tanh outputs, and its width would break the chain, if it were built.
          { { "type", "unknown" }, { "activation", "relu" }, { "shape", shape (99) }, { "weights", json::array() } },
          { { "type", "dense" }, { "activation", "" }, { "shape", shape (1) }, { "weights", { second, secondBias } } } });
    auto model = RTNeural::json_parser::parseJson<float> (document (1, layers), false);

    for (float x : { -0.8f, 0.3f, 0.9f })
    {
        const auto hidden = applyActivation ("tanh", affine ({ double (x) }, first, firstBias));
        // At least one hidden value must be negative. Otherwise a relu applied by mistake would
        // change nothing and the test could not notice it.
        ASSERT_TRUE (std::any_of (hidden.begin(), hidden.end(), [] (double v) { return v < 0.0; }));
        expectNear (run (*model, { x }), affine (hidden, second, secondBias), "input " + std::to_string (x));
    }
}

TEST (NeuralLayerEquations, BuiltInTopologyIsNineLayersComputingTheReluChain)
{
    // Four single-tap convolutions of 24 with relu (dilations that look back nothing), then dense 24 -> 1.
    std::vector<Matrix> kernels;
    std::vector<std::vector<float>> biases;
    json layers = json::array();
    const int dilations[] = { 1, 10, 100, 1000 };
    for (int k = 0; k < 4; ++k)
    {
        // The first layer has one input and the others have 24. The smaller scale bounds the sum
        // of 24 absolute weights by 24 x 0.2 = 4.8, which limits how much values can grow from
        // layer to layer.
        kernels.push_back (weights (k == 0 ? 1 : 24, 24, 80 + k, k == 0 ? 1.0f : 0.2f));
        biases.push_back (vectorOf (24, 90 + k, 0.1f));
        layers.push_back ({ { "type", "conv1d" }, { "activation", "relu" }, { "shape", shape (24) },
                            { "kernel_size", { 1 } }, { "dilation", { dilations[k] } },
                            { "weights", { json::array ({ kernels.back() }), biases.back() } } });
    }
    const Matrix last = weights (24, 1, 95, 0.2f);
    const std::vector<float> lastBias = vectorOf (1, 96, 0.1f);
    layers.push_back ({ { "type", "dense" }, { "activation", "" }, { "shape", shape (1) },
                        { "weights", { last, lastBias } } });
    auto model = RTNeural::json_parser::parseJson<float> (document (1, layers), false);
    // Each relu counts as a layer of its own: 4 convolutions + 4 activations + 1 dense = 9. The
    // empty activation of the dense layer adds none.
    EXPECT_EQ (model->getNumLayers(), 9u);

    for (float x : { -1.0f, -0.3f, 0.0f, 0.45f, 1.0f })
    {
        std::vector<double> a { x };
        // With a single tap a convolution uses only the current input, so affine describes it
        // whatever its dilation. For the same reason the model needs no reset between inputs.
        for (int k = 0; k < 4; ++k)
            a = applyActivation ("relu", affine (a, kernels[k], biases[k]));
        expectNear (run (*model, { x }), affine (a, last, lastBias), "input " + std::to_string (x));
    }
}

} // namespace
