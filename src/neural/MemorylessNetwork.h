// Evaluates a memoryless model document a whole block at a time, one matrix product per layer.
#pragma once

#include "ActivationFunction.h"
#include "AffineBlockKernel.h"
#include "ModelDocument.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace dirazozu2
{

// A model whose output depends on the current input sample only (one input, no recurrent layer, every conv1d
// with a single tap) gives the same numbers whether evaluated step by step or for a whole block; evaluating the
// block lets every weight be used for many samples while it sits in a register. The plan is built from the
// document itself, not from the per-sample engine, so it serves whichever engine the build uses.
class MemorylessNetwork
{
public:
    enum class KernelPath
    {
        generic,
        avx2
    };

    // Throws ModelDocumentError for a malformed document.
    static bool isMemoryless (const nlohmann::json& document);
    static bool isMemoryless (const ModelDocument& document) noexcept;

    // nullptr for a document with memory; throws ModelDocumentError for a malformed one.
    static std::unique_ptr<MemorylessNetwork> create (const nlohmann::json& document);

    // Throws std::invalid_argument unless isMemoryless (document).
    explicit MemorylessNetwork (const ModelDocument& document);

    // Sizes every buffer for blocks of up to maxBlockSize samples; process allocates nothing.
    void prepare (int maxBlockSize);

    // output[s] = the model's output for input[s]. Longer blocks than prepared are evaluated in prepared-size
    // pieces. input and output may be the same array.
    void process (const float* input, float* output, int numSamples) noexcept;

    // The network has no state; present so that it is driven like every other processor.
    void reset() noexcept {}

    static bool isKernelPathAvailable (KernelPath path) noexcept;
    // Chooses the block kernel, for tests and measurements; returns false, changing nothing, if the processor
    // cannot run it. The fastest available path is chosen at construction.
    bool useKernelPath (KernelPath path) noexcept;
    KernelPath getKernelPath() const noexcept { return kernelPath; }

    int getMaxBlockSize() const noexcept { return maxBlockSize; }

private:
    struct Step
    {
        std::size_t weightsOffset = 0; // into parameters: [inputWidth][outputWidth] weights, then the bias
        int inputWidth = 0;
        int outputWidth = 0;
        ActivationFunction activation = ActivationFunction::none; // relu is fused into the kernel instead
    };

    void processPiece (const float* input, float* output, int numSamples) noexcept;

    std::vector<float> parameters;
    std::vector<Step> steps;
    int widestLayer = 1;

    KernelPath kernelPath = KernelPath::generic;
    AffineBlockKernel affineKernel = &affineBlockGeneric;

    int maxBlockSize = 0;
    int stride = 0;                 // floats between channel rows of a block buffer
    std::vector<float> blockStorage; // two block buffers, each widestLayer rows by stride, vector-aligned
    float* blockBuffers[2] = { nullptr, nullptr };
};

} // namespace dirazozu2
