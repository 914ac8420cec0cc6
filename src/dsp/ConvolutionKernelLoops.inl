// The convolution's loops, compiled once for each instruction set by the file that includes it.
//
// Everything here has internal linkage and no header with inline code comes in: a function compiled for AVX2 with
// external linkage could be the copy the linker keeps for a caller on a processor without AVX2.
#include "ConvolutionKernels.h"

namespace ConvolutionKernels
{
namespace
{
void multiplyAccumulateLoop (float* __restrict sum, const float* __restrict x, const float* __restrict hReal,
                             const float* __restrict hImaginary, int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        const auto xReal = x[2 * k], xImaginary = x[2 * k + 1];
        sum[2 * k] += xReal * hReal[k] - xImaginary * hImaginary[k];
        sum[2 * k + 1] += xReal * hImaginary[k] + xImaginary * hReal[k];
    }
}

void addLoop (float* __restrict out, const float* __restrict x, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] += x[i];
}

void addDirectConvolutionLoop (float* __restrict out, const float* __restrict taps, int tapCount,
                               const float* __restrict x, int count) noexcept
{
    // Groups of outputs held in registers across all taps: each tap then costs loads of the input only, where a tap
    // at a time over all outputs would also load and store every output once per tap.
    constexpr int group = 32;
    int i = 0;

    for (; i + group <= count; i += group)
    {
        float sums[group];
        for (int j = 0; j < group; ++j)
            sums[j] = out[i + j];

        for (int k = 0; k < tapCount; ++k)
        {
            const auto tap = taps[k];
            const auto* source = x + i + k;
            for (int j = 0; j < group; ++j)
                sums[j] += tap * source[j];
        }

        for (int j = 0; j < group; ++j)
            out[i + j] = sums[j];
    }

    // The rest, fewer than a group, a tap at a time, which still runs over the outputs in vectors.
    for (int k = 0; k < tapCount; ++k)
    {
        const auto tap = taps[k];
        const auto* source = x + k;
        for (int j = i; j < count; ++j)
            out[j] += tap * source[j];
    }
}

constexpr Loops loops { multiplyAccumulateLoop, addLoop, addDirectConvolutionLoop };
} // namespace
} // namespace ConvolutionKernels
