// Plans a memoryless model document as a chain of block matrix products and runs it with the fastest kernel.
#include "MemorylessNetwork.h"
#include "ProcessorFeatures.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace dirazozu2
{

namespace
{
// Aligned rows let a vector load never straddle a cache line.
constexpr std::size_t bufferAlignmentFloats = 16;

// Uses integer division to reach the next multiple of 8: 13 becomes 20 / 8 * 8 = 16, 8 stays 8 and
// 0 stays 0. The kernels accept no other sample counts.
int roundUpToSampleMultiple (int samples)
{
    return (samples + affineBlockSampleMultiple - 1) / affineBlockSampleMultiple * affineBlockSampleMultiple;
}

bool avx2KernelRuns() noexcept
{
#if DIRAZOZU2_HAVE_AVX2_KERNEL
    return processorHasAvx2();
#else
    return false;
#endif
}
} // namespace

bool MemorylessNetwork::isMemoryless (const nlohmann::json& document)
{
    return isMemoryless (ModelDocument (document));
}

// With one input channel and no layer looking back, each output sample depends on its own input
// sample alone, which is what lets a whole block go through one layer before the next.
bool MemorylessNetwork::isMemoryless (const ModelDocument& document) noexcept
{
    return document.getInputWidth() == 1 && ! document.hasMemory();
}

// Parses the document once and returns null for a model that needs per-sample evaluation, where
// the constructor would throw.
std::unique_ptr<MemorylessNetwork> MemorylessNetwork::create (const nlohmann::json& document)
{
    const ModelDocument model (document);
    if (! isMemoryless (model))
        return nullptr;
    return std::make_unique<MemorylessNetwork> (model);
}

// Flattens the evaluated layers into one parameter array, each layer's weights followed directly
// by its bias, and records a step for each in document order.
MemorylessNetwork::MemorylessNetwork (const ModelDocument& document)
{
    if (! isMemoryless (document))
        throw std::invalid_argument ("the model has memory or more than one input, so it needs per-sample "
                                     "evaluation");

    for (const auto& layer : document.getLayers())
    {
        if (layer.kind == LayerKind::skipped)
            continue;

        Step step;
        // An offset rather than a pointer, because the array may reallocate as later layers are
        // appended.
        step.weightsOffset = parameters.size();
        step.inputWidth = layer.inputWidth;
        step.outputWidth = layer.outputWidth;
        step.activation = layer.activation;

        // A single-tap convolution is a dense layer whose weights are zero between groups; the zeros add
        // nothing, exactly, so the sums equal the grouped ones.
        const auto weightCount = static_cast<std::size_t> (layer.inputWidth) * layer.outputWidth;
        // The zero fill supplies the weights between groups. The pointer below is taken after this
        // resize and must not be used once the bias is inserted.
        parameters.resize (step.weightsOffset + weightCount, 0.0f);
        float* weights = parameters.data() + step.weightsOffset;
        const int inputsPerGroup = layer.inputWidth / layer.groups;
        const int outputsPerGroup = layer.outputWidth / layer.groups;
        for (int i = 0; i < layer.inputWidth; ++i)
        {
            // With 4 inputs, 6 outputs and 2 groups, input 3 is in group 1 with j = 1, so it fills
            // outputs 3 to 5 from kernel[1 * 6 + o].
            const int group = i / inputsPerGroup;
            const int j = i % inputsPerGroup;
            for (int o = group * outputsPerGroup; o < (group + 1) * outputsPerGroup; ++o)
                weights[static_cast<std::size_t> (i) * layer.outputWidth + o] =
                    layer.kernel[static_cast<std::size_t> (j) * layer.outputWidth + o];
        }
        parameters.insert (parameters.end(), layer.bias.begin(), layer.bias.end());

        widestLayer = std::max (widestLayer, layer.outputWidth);
        steps.push_back (step);
    }

    useKernelPath (isKernelPathAvailable (KernelPath::avx2) ? KernelPath::avx2 : KernelPath::generic);
}

// Does all the allocation for processing, so it must run before process and again for a larger
// block size; zero or negative sizes count as 1.
void MemorylessNetwork::prepare (int maximumBlockSize)
{
    maxBlockSize = std::max (maximumBlockSize, 1);
    stride = roundUpToSampleMultiple (maxBlockSize);
    // The stride is a multiple of 8 here but rows need a multiple of 16: a block of 20 gives 24,
    // then 32.
    if (stride % static_cast<int> (bufferAlignmentFloats) != 0)
        stride += affineBlockSampleMultiple; // keeps every row aligned as the first one

    const std::size_t bufferFloats = static_cast<std::size_t> (widestLayer) * static_cast<std::size_t> (stride);
    // Two buffers, one read and one written by each step, plus slack for moving the start to an
    // aligned address.
    blockStorage.assign (2 * bufferFloats + bufferAlignmentFloats, 0.0f);

    const auto address = reinterpret_cast<std::uintptr_t> (blockStorage.data());
    const std::size_t alignmentBytes = bufferAlignmentFloats * sizeof (float);
    // An address 16 bytes past a boundary skips 48 bytes, or 12 floats; the outer remainder turns
    // a full 64 into 0 when it is already aligned.
    const std::size_t skip = (alignmentBytes - address % alignmentBytes) % alignmentBytes / sizeof (float);
    blockBuffers[0] = blockStorage.data() + skip;
    blockBuffers[1] = blockBuffers[0] + bufferFloats;
}

bool MemorylessNetwork::isKernelPathAvailable (KernelPath path) noexcept
{
    return path == KernelPath::generic || avx2KernelRuns();
}

// A refused path leaves the current kernel in place.
bool MemorylessNetwork::useKernelPath (KernelPath path) noexcept
{
    if (! isKernelPathAvailable (path))
        return false;

    kernelPath = path;
#if DIRAZOZU2_HAVE_AVX2_KERNEL
    affineKernel = path == KernelPath::avx2 ? &affineBlockAvx2 : &affineBlockGeneric;
#else
    affineKernel = &affineBlockGeneric;
#endif
    return true;
}

// Input and output may be the same array, since each piece is copied in before its results are
// written.
void MemorylessNetwork::process (const float* input, float* output, int numSamples) noexcept
{
    if (maxBlockSize == 0)
    {
        // Not prepared: there is nowhere to compute without allocating, and silence is the safe answer.
        std::fill (output, output + std::max (numSamples, 0), 0.0f);
        return;
    }

    // Blocks longer than the prepared size are split: 1000 samples with a maximum of 512 run as
    // 512 and 488.
    for (int done = 0; done < numSamples; done += maxBlockSize)
    {
        const int piece = std::min (maxBlockSize, numSamples - done);
        processPiece (input + done, output + done, piece);
    }
}

void MemorylessNetwork::processPiece (const float* input, float* output, int numSamples) noexcept
{
    // Never exceeds the stride, which was rounded up from the maximum block size, so padding stays
    // within its row.
    const int sampleCount = roundUpToSampleMultiple (numSamples);
    float* current = blockBuffers[0];
    float* next = blockBuffers[1];

    // The padding samples are computed too (cheaper than a scalar tail) and must start from finite values.
    std::copy (input, input + numSamples, current);
    std::fill (current + numSamples, current + sampleCount, 0.0f);

    for (const auto& step : steps)
    {
        AffineBlockLayer layer;
        layer.weights = parameters.data() + step.weightsOffset;
        layer.bias = layer.weights + static_cast<std::size_t> (step.inputWidth) * step.outputWidth;
        layer.inputWidth = step.inputWidth;
        layer.outputWidth = step.outputWidth;
        // The kernel applies relu itself, which is why the activation pass below leaves it out.
        layer.rectify = step.activation == ActivationFunction::relu;
        affineKernel (layer, current, next, stride, sampleCount);

        if (step.activation == ActivationFunction::softmax)
        {
            // Softmax normalises across the channels of one sample, which lie a stride apart, so
            // it runs per column; padding columns are never output and are skipped.
            for (int s = 0; s < numSamples; ++s)
                softmaxInPlace (next + s, step.outputWidth, stride);
        }
        else if (step.activation != ActivationFunction::none && step.activation != ActivationFunction::relu)
        {
            for (int o = 0; o < step.outputWidth; ++o)
            {
                float* row = next + static_cast<std::ptrdiff_t> (o) * stride;
                for (int s = 0; s < numSamples; ++s)
                    row[s] = activateElement (step.activation, row[s]);
            }
        }
        // The result becomes the next step's input; after the last step it is in current.
        std::swap (current, next);
    }

    // Only the first row, channel 0 of the last layer, is delivered.
    std::copy (current, current + numSamples, output);
}

} // namespace dirazozu2
