// Measures the neural model paths per sample on the built-in models' topology, side by side in one run.
//
// Compare the time_per_sample counters within one run: ScalarReference is the straightforward per-sample
// evaluation, ModelForward the engine's per-sample path, Memoryless* the block evaluator on each kernel, and the
// two Peak rows the time the machine's AVX2 throughput needs for one sample's 1,776 multiply-adds, fused (the
// machine's ceiling) and as a separate multiply and add (the arithmetic the block kernel uses, so that its sums
// equal the per-sample ones). The DriveBlockEvaluator and DriveCompiledCurve rows run the three built-in
// documents themselves (model:0 to 2) on the same blocks, first evaluated by the network, then as the curve it
// compiles to.
#include <MemorylessNetwork.h>
#include <PiecewiseLinearCurve.h>
#include <RTNeural/RTNeural.h>

#include "BinaryData.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
using nlohmann::json;

// conv1d 1->24, three conv1d 24->24, all with one tap and relu, then dense 24->1.
constexpr int hiddenWidth = 24;
// The dilations in builtInTopology are listed one per hidden layer, so a change here needs a
// change there.
constexpr int hiddenLayers = 4;
// 24 for the first layer, 3 * 24 * 24 = 1728 for the next three and 24 for the dense one make
// 1776. Bias additions are not counted.
constexpr int multiplyAddsPerSample = hiddenWidth + (hiddenLayers - 1) * hiddenWidth * hiddenWidth + hiddenWidth;
// A fixed seed gives every path the same weights and every drive row of a kind the same input, so
// their times can be compared.
constexpr unsigned weightSeed = 20240613;

// Returns rows of inputs by columns of outputs. The generator is taken by reference, so each call
// continues the sequence and the order of calls decides the weights.
json randomMatrix (std::mt19937& random, int rows, int columns)
{
    // Scaled so that activations neither vanish nor explode through the layers, as in a trained model.
    std::uniform_real_distribution<float> weight (-1.0f, 1.0f);
    // With 24 inputs the scale is about 0.204. A bias is drawn as a single row, so its scale is 1
    // and it spans the full -1 to 1.
    const float scale = 1.0f / std::sqrt (static_cast<float> (rows));
    json matrix = json::array();
    for (int r = 0; r < rows; ++r)
    {
        json row = json::array();
        for (int c = 0; c < columns; ++c)
            row.push_back (weight (random) * scale);
        matrix.push_back (row);
    }
    return matrix;
}

// Built on the first call and shared afterwards, so that all the paths read one and the same
// document.
const json& builtInTopology()
{
    static const json document = [] {
        std::mt19937 random (weightSeed);
        json layers = json::array();
        int inputs = 1;
        // With a kernel of one tap the dilation reaches no earlier sample, so these values do not
        // affect the output.
        const int dilations[hiddenLayers] = { 1, 10, 100, 1000 };
        for (int k = 0; k < hiddenLayers; ++k)
        {
            // A convolution nests its weights as [tap][input][output], hence the extra array
            // around the single matrix; the bias is the only row of a one-row matrix.
            layers.push_back ({ { "type", "conv1d" },
                                { "activation", "relu" },
                                { "shape", { nullptr, nullptr, hiddenWidth } },
                                { "kernel_size", { 1 } },
                                { "dilation", { dilations[k] } },
                                { "weights", { json::array ({ randomMatrix (random, inputs, hiddenWidth) }),
                                               randomMatrix (random, 1, hiddenWidth)[0] } } });
            inputs = hiddenWidth;
        }
        // A dense layer has no tap level, so its matrix stands directly as [input][output].
        // ScalarReference tells the two layouts apart by the layer type.
        layers.push_back ({ { "type", "dense" },
                            { "activation", "" },
                            { "shape", { nullptr, nullptr, 1 } },
                            { "weights", { randomMatrix (random, hiddenWidth, 1), randomMatrix (random, 1, 1)[0] } } });
        return json { { "in_shape", { nullptr, nullptr, 1 } }, { "layers", layers } };
    }();
    return document;
}

// One cycle takes about 126 samples (2 pi / 0.05), so a block of 64 covers half a cycle and one of
// 512 about four.
std::vector<float> testSignal (int length)
{
    std::vector<float> signal (static_cast<std::size_t> (length));
    for (int s = 0; s < length; ++s)
        signal[static_cast<std::size_t> (s)] = 0.8f * std::sin (0.05f * static_cast<float> (s));
    return signal;
}

// Call this after the timing loop, when state.iterations() is complete. The inverted rate is time
// divided by samples: blocks of 64 that take 6.4 microseconds each give 100 ns per sample.
void countSamples (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["time_per_sample"] =
        benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The plain per-sample loop over the document's [in][out] layout: for each input, update all outputs.
class ScalarReference
{
public:
    explicit ScalarReference (const json& document)
    {
        for (const auto& layer : document["layers"])
        {
            Layer converted;
            // Both layouts are reduced to one [input][output] matrix, whose row count gives the
            // inputs and whose first row gives the outputs.
            const auto& kernel = layer["type"] == "conv1d" ? layer["weights"][0][0] : layer["weights"][0];
            converted.inputs = static_cast<int> (kernel.size());
            converted.outputs = static_cast<int> (kernel[0].size());
            for (const auto& row : kernel)
                for (const auto& value : row)
                    converted.weights.push_back (value.get<float>());
            for (const auto& value : layer["weights"][1])
                converted.bias.push_back (value.get<float>());
            // Any activation other than relu is treated as linear, which is what the last layer
            // needs.
            converted.relu = layer["activation"] == "relu";
            layers.push_back (converted);
        }
    }

    // Carries one sample through the layers: a holds a layer's input, b collects its sums, and the
    // activated sums go back to a for the next layer. Nothing is kept between calls. Both arrays
    // hold hiddenWidth values, so no layer may be wider than that.
    float evaluate (float input) noexcept
    {
        float a[hiddenWidth] = { input };
        float b[hiddenWidth];
        for (const auto& layer : layers)
        {
            for (int o = 0; o < layer.outputs; ++o)
                b[o] = layer.bias[static_cast<std::size_t> (o)];
            // Weights are read in the order they are stored, one input's row of outputs after
            // another.
            for (int i = 0; i < layer.inputs; ++i)
                for (int o = 0; o < layer.outputs; ++o)
                    b[o] += layer.weights[static_cast<std::size_t> (i * layer.outputs + o)] * a[i];
            for (int o = 0; o < layer.outputs; ++o)
                a[o] = layer.relu && b[o] < 0.0f ? 0.0f : b[o];
        }
        return a[0];
    }

private:
    // The weight from input i to output o is at i * outputs + o: with 24 outputs, input 2 to
    // output 3 is at 2 * 24 + 3 = 51.
    struct Layer
    {
        int inputs = 0;
        int outputs = 0;
        std::vector<float> weights;
        std::vector<float> bias;
        bool relu = false;
    };
    std::vector<Layer> layers;
};

void ScalarReferencePerSample (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    ScalarReference reference (builtInTopology());
    const auto input = testSignal (blockSize);
    std::vector<float> output (input.size());
    for (auto _ : state)
    {
        for (int s = 0; s < blockSize; ++s)
            output[static_cast<std::size_t> (s)] = reference.evaluate (input[static_cast<std::size_t> (s)]);
        // Exposing the buffer and clobbering memory makes the compiler carry out the writes to
        // output, which nothing else reads.
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

// The model is parsed before the loop, so only the forward calls, one per sample, are timed.
void ModelForwardPerSample (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    auto model = RTNeural::json_parser::parseJson<float> (builtInTopology(), false);
    const auto input = testSignal (blockSize);
    std::vector<float> output (input.size());
    for (auto _ : state)
    {
        for (int s = 0; s < blockSize; ++s)
            output[static_cast<std::size_t> (s)] = model->forward (&input[static_cast<std::size_t> (s)]);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

// Selects the kernel before preparing the network for the block size that the loop will pass to
// process.
void memorylessBlock (benchmark::State& state, dirazozu2::MemorylessNetwork::KernelPath path)
{
    const int blockSize = static_cast<int> (state.range (0));
    auto network = dirazozu2::MemorylessNetwork::create (builtInTopology());
    if (! network->useKernelPath (path))
    {
        // A refused kernel leaves the row marked as skipped, so that no other kernel's time
        // appears under its name.
        state.SkipWithError ("this processor cannot run the kernel");
        return;
    }
    network->prepare (blockSize);
    const auto input = testSignal (blockSize);
    std::vector<float> output (input.size());
    for (auto _ : state)
    {
        network->process (input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

void MemorylessGenericBlock (benchmark::State& state)
{
    memorylessBlock (state, dirazozu2::MemorylessNetwork::KernelPath::generic);
}

void MemorylessAvx2Block (benchmark::State& state)
{
    memorylessBlock (state, dirazozu2::MemorylessNetwork::KernelPath::avx2);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Twelve independent eight-wide chains: enough in flight to keep every arithmetic unit busy despite their
// latency, so these are the throughput ceilings any AVX2 kernel can reach.
__attribute__ ((target ("avx2,fma"), noinline)) float fusedMultiplyAddBurst (long long rounds)
{
    // Each step maps x to about 0.999999 x + 0.0000001, which settles near 0.1. Starting from 0 to
    // 11, the sums neither overflow nor sink into denormals, which could distort the timing.
    const __m256 a = _mm256_set1_ps (0.999999f);
    const __m256 b = _mm256_set1_ps (1.0e-7f);
    __m256 sums[12];
    // Different starting values keep the chains distinct, so the compiler cannot merge them into
    // one.
    for (int k = 0; k < 12; ++k)
        sums[k] = _mm256_set1_ps (static_cast<float> (k));
    for (long long round = 0; round < rounds; ++round)
        for (int k = 0; k < 12; ++k)
            sums[k] = _mm256_fmadd_ps (sums[k], a, b);
    // Adding up the chains makes the result depend on all twelve, so none can be dropped as
    // unused.
    __m256 total = sums[0];
    for (int k = 1; k < 12; ++k)
        total = _mm256_add_ps (total, sums[k]);
    return _mm256_cvtss_f32 (total);
}

// The same chains without fma in the target attribute, so that the attribute does not allow the
// compiler to fuse the multiply and the add. A build that enables FMA globally could still do so.
__attribute__ ((target ("avx2"), noinline)) float multiplyThenAddBurst (long long rounds)
{
    const __m256 a = _mm256_set1_ps (0.999999f);
    const __m256 b = _mm256_set1_ps (1.0e-7f);
    __m256 sums[12];
    for (int k = 0; k < 12; ++k)
        sums[k] = _mm256_set1_ps (static_cast<float> (k));
    for (long long round = 0; round < rounds; ++round)
        for (int k = 0; k < 12; ++k)
            sums[k] = _mm256_add_ps (_mm256_mul_ps (sums[k], a), b);
    __m256 total = sums[0];
    for (int k = 1; k < 12; ++k)
        total = _mm256_add_ps (total, sums[k]);
    return _mm256_cvtss_f32 (total);
}

void peakThroughput (benchmark::State& state, float (*burst) (long long), bool needsFma)
{
    // The surrounding #if only shows that the compiler can build the bursts; whether the processor
    // can run them has to be asked at run time.
    if (! __builtin_cpu_supports ("avx2") || (needsFma && ! __builtin_cpu_supports ("fma")))
    {
        state.SkipWithError ("this processor lacks the instructions");
        return;
    }
    constexpr long long roundsPerCall = 4096;
    // Twelve chains of eight lanes over 4096 rounds make 393,216 multiply-adds per call.
    constexpr long long multiplyAddsPerCall = roundsPerCall * 12 * 8;
    for (auto _ : state)
    {
        // Laundered each time so that the compiler cannot see a pure call with fixed arguments and hoist it.
        long long rounds = roundsPerCall;
        benchmark::DoNotOptimize (rounds);
        benchmark::DoNotOptimize (burst (rounds));
    }
    // One call does the work of 393,216 / 1776, or about 221.4 samples. The cast to double keeps
    // the fraction, and the inversion turns the rate into time per sample, as in countSamples.
    state.counters["time_per_sample"] =
        benchmark::Counter (static_cast<double> (multiplyAddsPerCall) / multiplyAddsPerSample,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["multiply_adds_per_second"] =
        benchmark::Counter (static_cast<double> (multiplyAddsPerCall), benchmark::Counter::kIsIterationInvariantRate);
}

void FusedMultiplyAddPeak (benchmark::State& state) { peakThroughput (state, fusedMultiplyAddBurst, true); }
void MultiplyThenAddPeak (benchmark::State& state) { peakThroughput (state, multiplyThenAddBurst, false); }
// Registered inside the #if because the functions exist only there.
BENCHMARK (FusedMultiplyAddPeak);
BENCHMARK (MultiplyThenAddPeak);
#endif

// Indexed by the benchmark's model argument. The documents reach json::parse as bare pointers
// without a size, so each has to end in a zero byte.
const char* const builtInDocuments[] = { BinaryData::test1_json, BinaryData::test2_json, BinaryData::test3_json };

// The largest sample the drive receives: full scale pushed by the largest drive.
constexpr float driveReach = 8.0f;
// Fixed, because the argument of the drive rows selects the model and not the block size.
constexpr int driveBlockSize = 512;

enum class DriveInput
{
    sweep,  // a sine whose amplitude rises from 0 to driveReach over the block: neighbours share segments
    uniform // independent uniform samples over +-driveReach: nothing for a branch predictor or cache to follow
};

// In the sweep, sample 256 has the amplitude 8 * 256 / 512 = 4 and the value 4 * sin (12.8), about
// 0.93. The generator is seeded anew on each call, so the evaluator and the curve get identical
// uniform samples.
std::vector<float> driveInput (DriveInput kind)
{
    std::vector<float> input (static_cast<std::size_t> (driveBlockSize));
    std::mt19937 random (weightSeed);
    std::uniform_real_distribution<float> uniform (-driveReach, driveReach);
    for (int s = 0; s < driveBlockSize; ++s)
        input[static_cast<std::size_t> (s)] =
            kind == DriveInput::uniform
                ? uniform (random)
                : driveReach * static_cast<float> (s) / driveBlockSize * std::sin (0.05f * static_cast<float> (s));
    return input;
}

// Chooses no kernel path, so the network runs on the one it has after create.
void driveBlockEvaluator (benchmark::State& state, DriveInput kind)
{
    auto network = dirazozu2::MemorylessNetwork::create (json::parse (builtInDocuments[state.range (0)]));
    network->prepare (driveBlockSize);
    const auto input = driveInput (kind);
    std::vector<float> output (input.size());
    for (auto _ : state)
    {
        network->process (input.data(), output.data(), driveBlockSize);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    countSamples (state, driveBlockSize);
}

// The curve is compiled before the loop, so its cost is not in the time. The segment count is
// reported beside it to show how large a curve the time belongs to.
void driveCompiledCurve (benchmark::State& state, DriveInput kind)
{
    const auto curve = dirazozu2::PiecewiseLinearCurve::create (json::parse (builtInDocuments[state.range (0)]));
    const auto input = driveInput (kind);
    std::vector<float> output (input.size());
    for (auto _ : state)
    {
        curve->process (input.data(), output.data(), driveBlockSize);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    countSamples (state, driveBlockSize);
    state.counters["segments"] = curve->getNumSegments();
}

void DriveBlockEvaluatorSweep (benchmark::State& state) { driveBlockEvaluator (state, DriveInput::sweep); }
void DriveCompiledCurveSweep (benchmark::State& state) { driveCompiledCurve (state, DriveInput::sweep); }
void DriveBlockEvaluatorUniform (benchmark::State& state) { driveBlockEvaluator (state, DriveInput::uniform); }
void DriveCompiledCurveUniform (benchmark::State& state) { driveCompiledCurve (state, DriveInput::uniform); }

} // namespace

// The argument of these four rows is the block size in samples.
BENCHMARK (ScalarReferencePerSample)->Arg (64)->Arg (512);
BENCHMARK (ModelForwardPerSample)->Arg (64)->Arg (512);
BENCHMARK (MemorylessGenericBlock)->Arg (64)->Arg (512);
BENCHMARK (MemorylessAvx2Block)->Arg (64)->Arg (512);
// DenseRange includes both ends, so the models are 0, 1 and 2. These ranges have to stay within
// builtInDocuments, which is indexed without a check.
BENCHMARK (DriveBlockEvaluatorSweep)->ArgName ("model")->DenseRange (0, 2);
BENCHMARK (DriveCompiledCurveSweep)->ArgName ("model")->DenseRange (0, 2);
BENCHMARK (DriveBlockEvaluatorUniform)->ArgName ("model")->DenseRange (0, 2);
BENCHMARK (DriveCompiledCurveUniform)->ArgName ("model")->DenseRange (0, 2);
