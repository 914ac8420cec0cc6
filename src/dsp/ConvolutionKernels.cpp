// GCC and Clang build each loop twice here and pick the AVX2 build at load time on processors that have it.
#include "ConvolutionKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
// Sanitizer runtimes and load-time dispatch (ifunc) do not mix well; the sanitizer builds take the plain loops.
#define DIRAZOZU2_KERNEL_CLONES __attribute__ ((target_clones ("arch=haswell", "default")))
#else
#define DIRAZOZU2_KERNEL_CLONES
#endif

namespace ConvolutionKernels
{
DIRAZOZU2_KERNEL_CLONES
void multiplyAccumulate (float* __restrict sumReal, float* __restrict sumImaginary, const float* __restrict xReal,
                         const float* __restrict xImaginary, const float* __restrict hReal,
                         const float* __restrict hImaginary, int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        sumReal[k] += xReal[k] * hReal[k] - xImaginary[k] * hImaginary[k];
        sumImaginary[k] += xReal[k] * hImaginary[k] + xImaginary[k] * hReal[k];
    }
}

DIRAZOZU2_KERNEL_CLONES
void addDirectConvolution (float* __restrict out, const float* __restrict taps, int tapCount, const float* __restrict x,
                           int count) noexcept
{
    for (int k = 0; k < tapCount; ++k)
    {
        const auto tap = taps[k];
        const auto* source = x + k;
        for (int i = 0; i < count; ++i)
            out[i] += tap * source[i];
    }
}
}
