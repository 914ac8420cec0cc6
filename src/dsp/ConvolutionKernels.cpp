// GCC builds each loop twice here and picks the AVX2 and FMA build at load time on processors that have them. The
// clones are chosen by feature level (x86-64-v3, GCC 12 on): a clone for a named processor (arch=haswell) would
// be chosen only on that very model, never on later or other makers' processors with the same instructions.
#include "ConvolutionKernels.h"

#if !defined(_WIN32) && defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12 && ! defined(__SANITIZE_ADDRESS__) \
    && ! defined(__SANITIZE_THREAD__)
// Sanitizer runtimes and load-time dispatch (ifunc) do not mix well, and Windows has no ifunc: those builds take the
// plain loops.
#define DIRAZOZU2_KERNEL_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define DIRAZOZU2_KERNEL_CLONES
#endif

namespace ConvolutionKernels
{
DIRAZOZU2_KERNEL_CLONES
void multiplyAccumulate (float* __restrict sum, const float* __restrict x, const float* __restrict hReal,
                         const float* __restrict hImaginary, int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        const auto xReal = x[2 * k], xImaginary = x[2 * k + 1];
        sum[2 * k] += xReal * hReal[k] - xImaginary * hImaginary[k];
        sum[2 * k + 1] += xReal * hImaginary[k] + xImaginary * hReal[k];
    }
}

DIRAZOZU2_KERNEL_CLONES
void add (float* __restrict out, const float* __restrict x, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] += x[i];
}

DIRAZOZU2_KERNEL_CLONES
void addDirectConvolution (float* __restrict out, const float* __restrict taps, int tapCount, const float* __restrict x,
                           int count) noexcept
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
}
