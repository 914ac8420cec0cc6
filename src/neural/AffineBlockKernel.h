// The block kernel of the memoryless evaluator: one fully connected layer applied to a whole block of samples.
#pragma once

namespace dirazozu2
{

// Activations are laid out channel-major: row c of a block holds channel c of every sample, rows `stride`
// floats apart, so that the kernel vectorises across samples and a layer of any width uses full vectors.
struct AffineBlockLayer
{
    const float* weights = nullptr; // [inputWidth][outputWidth]
    const float* bias = nullptr;    // [outputWidth]
    int inputWidth = 0;
    int outputWidth = 0;
    bool rectify = false;           // relu fused into the store, the common case, to save a pass over the block
};

// output[o][s] = bias[o] + sum_i weights[i][o] * input[i][s] for s < sampleCount, summed in increasing i.
// sampleCount must be a multiple of affineBlockSampleMultiple, and stride at least sampleCount.
using AffineBlockKernel = void (*) (const AffineBlockLayer& layer, const float* input, float* output, int stride,
                                    int sampleCount) noexcept;

constexpr int affineBlockSampleMultiple = 8;

// Baseline x86-64 (SSE2), NEON on 64-bit ARM (part of every such processor), or the target's own baseline elsewhere.
void affineBlockGeneric (const AffineBlockLayer&, const float*, float*, int, int) noexcept;

#if DIRAZOZU2_HAVE_AVX2_KERNEL
// Compiled for AVX2: call only where the processor has it.
void affineBlockAvx2 (const AffineBlockLayer&, const float*, float*, int, int) noexcept;
#endif

} // namespace dirazozu2
