// Checks that the block evaluator gives the per-sample engine's results on both kernels, and takes only
// memoryless models.
#include <MemorylessNetwork.h>
#include <RTNeural/RTNeural.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;
using dirazozu2::MemorylessNetwork;
using KernelPath = MemorylessNetwork::KernelPath;

// The agreement the plug-in requires between block and per-sample evaluation. Both add the same products in the
// same order without fused multiply-adds, so on this platform they agree exactly; fusing would not hold this
// bound once hidden values reach the tens that trained waveshapers produce (see weightGain).
constexpr double agreementTolerance = 1.0e-6;

// Weights of up to 3 / sqrt (fan-in) let hidden values grow layer by layer as in trained models, while staying
// far from float overflow.
constexpr float weightGain = 3.0f;

// An AVX2 register holds 8 floats, so even a full prepared block of 100 leaves a remainder of 4
// samples after 12 whole vectors.
constexpr int preparedBlockSize = 100;

// Rows stand for a layer's inputs and columns for its outputs. JSON keeps each float as a double,
// which is exact, so both engines start from identical weights.
json randomMatrix (std::mt19937& random, int rows, int columns, float scale)
{
    std::uniform_real_distribution<float> value (-scale, scale);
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

// One input, one to five layers of width 1 to 30 drawn from dense, time-distributed-dense and single-tap conv1d
// (any dilation, any group count dividing both widths), every activation, and skipped layers between them.
json randomMemorylessDocument (unsigned seed)
{
    // The seed alone determines the document, so a failing seed can be run again with the same
    // standard library. The distributions may draw other values with a different one.
    std::mt19937 random (seed);
    auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    const char* const activations[] = { "", "tanh", "relu", "sigmoid", "softmax", "elu" };
    const char* const types[] = { "dense", "time-distributed-dense", "conv1d" };

    json layers = json::array();
    // Holds the output count of the last layer that is really built, which is the row count the
    // next kernel needs. It starts at 1 to match in_shape.
    int width = 1;
    const int layerCount = pick (1, 5);
    for (int k = 0; k < layerCount; ++k)
    {
        // One time in five a skipped layer comes first. Its random shape must have no effect, so
        // width is left alone here.
        if (pick (0, 4) == 0)
            layers.push_back ({ { "type", "unknown" }, { "shape", { nullptr, pick (1, 9) } }, { "weights", json::array() } });

        const int outputs = pick (1, 30);
        const std::string type = types[pick (0, 2)];
        json layer { { "type", type }, { "activation", activations[pick (0, 5)] }, { "shape", { nullptr, nullptr, outputs } } };
        if (type == "conv1d")
        {
            // Groups must divide both the input and the output count. The list is never empty
            // because 1 always divides both; widths 12 and 18 give 1, 2, 3 and 6. The first layer
            // has one input and so gets one group.
            std::vector<int> commonDivisors;
            for (int g = 1; g <= std::min (width, outputs); ++g)
                if (width % g == 0 && outputs % g == 0)
                    commonDivisors.push_back (g);
            const int groups = commonDivisors[static_cast<std::size_t> (pick (0, static_cast<int> (commonDivisors.size()) - 1))];
            // In a grouped convolution an output sees only the inputs of its own group, so the
            // fan-in is width / groups. With width 12 and 3 groups that is 4, and the scale is 3 /
            // sqrt (4) = 1.5.
            const float scale = weightGain / std::sqrt (static_cast<float> (width / groups));
            layer["kernel_size"] = { 1 };
            layer["dilation"] = { pick (1, 1000) };
            layer["groups"] = groups;
            // The kernel is nested as tap, input within the group, output, here with a single tap.
            // The bias is a flat list, hence the [0] that takes the only row of its matrix. Braced
            // elements are evaluated left to right, so the order of the random draws is fixed too.
            layer["weights"] = { json::array ({ randomMatrix (random, width / groups, outputs, scale) }),
                                 randomMatrix (random, 1, outputs, 0.5f)[0] };
        }
        else
        {
            // A dense kernel has no tap level: the matrix itself is the first entry.
            layer["weights"] = { randomMatrix (random, width, outputs, weightGain / std::sqrt (static_cast<float> (width))),
                                 randomMatrix (random, 1, outputs, 0.5f)[0] };
        }
        layers.push_back (layer);
        width = outputs;
    }
    return { { "in_shape", { nullptr, nullptr, 1 } }, { "layers", layers } };
}

std::vector<float> randomSignal (unsigned seed, int length)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);
    std::vector<float> signal (static_cast<std::size_t> (length));
    for (auto& s : signal)
        s = sample (random);
    // An exact zero in every signal makes the first layer output its bias alone. This write needs
    // a length of at least 1.
    signal[0] = 0.0f;
    return signal;
}

class MemorylessNetworkKernel : public ::testing::TestWithParam<KernelPath>
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a processor without AVX2 reports a
        // skipped test and not a failed one.
        if (! MemorylessNetwork::isKernelPathAvailable (GetParam()))
            GTEST_SKIP() << "this processor cannot run the kernel";
    }

    // A function that returns a value cannot use ASSERT, so a failed creation is recorded with
    // EXPECT and null is returned to the caller.
    std::unique_ptr<MemorylessNetwork> makeNetwork (const json& document) const
    {
        auto network = MemorylessNetwork::create (document);
        EXPECT_NE (network, nullptr);
        if (network != nullptr)
        {
            EXPECT_TRUE (network->useKernelPath (GetParam()));
            network->prepare (preparedBlockSize);
        }
        return network;
    }
};

TEST_P (MemorylessNetworkKernel, RandomMemorylessDocumentsMatchPerSampleForward)
{
    // Block lengths below, at and above the prepared maximum, and off the kernel's vector multiple.
    const int blockLengths[] = { 1, 7, 8, 63, preparedBlockSize, 2 * preparedBlockSize + 37 };

    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        const json document = randomMemorylessDocument (seed);
        auto network = makeNetwork (document);
        ASSERT_NE (network, nullptr);
        auto model = RTNeural::json_parser::parseJson<float> (document, false);

        for (int length : blockLengths)
        {
            // Each pair of seed and length gets a signal of its own: seed 3 with 63 samples uses
            // 363.
            const auto input = randomSignal (seed * 100 + static_cast<unsigned> (length), length);
            // The filler lies far from the expected values, so samples that process leaves
            // unwritten show up, for instance those past the prepared 100 in the block of 237.
            std::vector<float> output (input.size(), -99.0f);
            network->process (input.data(), output.data(), length);

            for (int s = 0; s < length; ++s)
            {
                // The reference takes one sample at a time and is never reset between blocks. That
                // is sound only because these documents keep no history.
                const float expected = model->forward (&input[s]);
                // Two infinities differ by NaN, which would fail the comparison below with a
                // misleading message, so an overflowing document is reported as such first.
                ASSERT_TRUE (std::isfinite (expected)) << "the generated document must not overflow";
                ASSERT_NEAR (output[s], expected, agreementTolerance)
                    << "document seed " << seed << ", block of " << length << ", sample " << s << "\n"
                    << document.dump();
            }
        }
    }
}

TEST_P (MemorylessNetworkKernel, ProcessesInPlace)
{
    const json document = randomMemorylessDocument (7);
    auto network = makeNetwork (document);
    auto model = RTNeural::json_parser::parseJson<float> (document, false);
    const auto input = randomSignal (3, 50);

    // The buffer serves as both input and output, so the untouched copy in input is needed to work
    // out the expected values afterwards.
    auto buffer = input;
    network->process (buffer.data(), buffer.data(), static_cast<int> (buffer.size()));
    for (std::size_t s = 0; s < input.size(); ++s)
        EXPECT_NEAR (buffer[s], model->forward (&input[s]), agreementTolerance) << "sample " << s;
}

TEST_P (MemorylessNetworkKernel, EmptyBlockWritesNothing)
{
    auto network = makeNetwork (randomMemorylessDocument (11));
    // A length of 0 must leave the output alone, even though both pointers are valid and one
    // sample could be written.
    float untouched = 42.0f;
    const float input = 0.5f;
    network->process (&input, &untouched, 0);
    EXPECT_EQ (untouched, 42.0f);
}

INSTANTIATE_TEST_SUITE_P (BothKernels, MemorylessNetworkKernel, ::testing::Values (KernelPath::generic, KernelPath::avx2),
                          [] (const auto& testCase) {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names. Without this function the two kernels would appear as the
                              // indices 0 and 1.
                              return std::string (testCase.param == KernelPath::avx2 ? "Avx2" : "Generic");
                          });

json singleLayerDocument (int inputWidth, json layer)
{
    return { { "in_shape", { nullptr, nullptr, inputWidth } }, { "layers", json::array ({ std::move (layer) }) } };
}

// Each cell holds 0.25. The cases below depend on the dimensions of the matrices and not on their
// values.
json zeros (int rows, int columns) { return json (rows, json (columns, 0.25)); }

struct MemoryCase
{
    const char* name;
    json document;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// MemoryCase. A failure then shows the case's name in place of its contents.
void PrintTo (const MemoryCase& memoryCase, std::ostream* os) { *os << memoryCase.name; }

class MemorylessNetworkRefuses : public ::testing::TestWithParam<MemoryCase>
{
};

TEST_P (MemorylessNetworkRefuses, DocumentsWhoseOutputDependsOnMoreThanTheCurrentSample)
{
    const json& document = GetParam().document;
    // The per-sample engine must accept the document first. Otherwise the refusals below could
    // come from a malformed case and would prove nothing about memory.
    ASSERT_NO_THROW (RTNeural::json_parser::parseJson<float> (document, false)) << "the case must be well formed";

    // The three ways in must agree: the query says no, create returns null and the constructor
    // throws.
    EXPECT_FALSE (MemorylessNetwork::isMemoryless (document));
    EXPECT_EQ (MemorylessNetwork::create (document), nullptr);
    EXPECT_THROW (MemorylessNetwork (dirazozu2::ModelDocument (document)), std::invalid_argument);
}

// The recurrent kernels have one block of columns per gate: 3 x 2 = 6 for the GRU of width 2 and 4
// x 2 = 8 for the LSTM. The last case has no memory at all and is refused for its two input
// channels.
INSTANTIATE_TEST_SUITE_P (
    WithMemory, MemorylessNetworkRefuses,
    ::testing::Values (
        MemoryCase { "ConvolutionWithTwoTaps",
                     singleLayerDocument (1, { { "type", "conv1d" }, { "shape", { nullptr, 2 } }, { "kernel_size", 2 },
                                               { "dilation", 1 }, { "weights", { json::array ({ zeros (1, 2), zeros (1, 2) }), json (2, 0.0) } } }) },
        MemoryCase { "Gru", singleLayerDocument (1, { { "type", "gru" }, { "shape", { nullptr, 2 } },
                                                      { "weights", { zeros (1, 6), zeros (2, 6), zeros (2, 6) } } }) },
        MemoryCase { "Lstm", singleLayerDocument (1, { { "type", "lstm" }, { "shape", { nullptr, 2 } },
                                                       { "weights", { zeros (1, 8), zeros (2, 8), json (8, 0.0) } } }) },
        MemoryCase { "TwoInputs", singleLayerDocument (2, { { "type", "dense" }, { "shape", { nullptr, 1 } },
                                                            { "weights", { zeros (2, 1) } } }) }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// A convolution looks back (taps - 1) x dilation samples, which is 0 x 1000 = 0 here. The refused
// case above has two taps at dilation 1 and so looks back one sample.
TEST (MemorylessNetworkChoice, SingleTapConvolutionsAreMemorylessWhateverTheirDilation)
{
    const json document = singleLayerDocument (1, { { "type", "conv1d" }, { "activation", "relu" }, { "shape", { nullptr, 24 } },
                                                    { "kernel_size", { 1 } }, { "dilation", { 1000 } },
                                                    { "weights", { json::array ({ zeros (1, 24) }), json (24, 0.0) } } });
    EXPECT_TRUE (MemorylessNetwork::isMemoryless (document));
    EXPECT_NE (MemorylessNetwork::create (document), nullptr);
}

TEST (MemorylessNetworkChoice, StartsOnTheFastestKernelTheProcessorRuns)
{
    const auto network = MemorylessNetwork::create (randomMemorylessDocument (5));
    // No kernel is requested here, so this is the choice create makes by itself. The last check
    // matters because generic is the fallback when AVX2 is absent.
    const auto expected = MemorylessNetwork::isKernelPathAvailable (KernelPath::avx2) ? KernelPath::avx2 : KernelPath::generic;
    EXPECT_EQ (network->getKernelPath(), expected);
    EXPECT_TRUE (MemorylessNetwork::isKernelPathAvailable (KernelPath::generic));
}

TEST (MemorylessNetworkChoice, UnpreparedNetworkOutputsSilenceRatherThanAllocating)
{
    const auto network = MemorylessNetwork::create (randomMemorylessDocument (5));
    const std::vector<float> input (16, 0.5f);
    // Starts at 1 so that the zeros expected below must have been written by process.
    std::vector<float> output (16, 1.0f);
    network->process (input.data(), output.data(), 16);
    EXPECT_EQ (output, std::vector<float> (16, 0.0f));
}

} // namespace
