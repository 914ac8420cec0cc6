// The convolution's two inner loops, compiled for AVX2 with FMA as well as for any x86-64 and chosen when loaded.
#pragma once

namespace ConvolutionKernels
{
    /** sum += x * h, bin by bin, for spectra in split form. */
    void multiplyAccumulate (float* sumReal, float* sumImaginary, const float* xReal, const float* xImaginary,
                             const float* hReal, const float* hImaginary, int bins) noexcept;

    /** out[i] += sum over k of taps[k] * x[i + k], for i below count: a direct convolution with reversed taps. */
    void addDirectConvolution (float* out, const float* taps, int tapCount, const float* x, int count) noexcept;
}
