// The convolution's inner loops, compiled for AVX2 with FMA as well as for any x86-64 and chosen when loaded.
#pragma once

namespace ConvolutionKernels
{
    /** sum += x * h, bin by bin: sum and x interleaved as the transforms give them, h split into its real and
        imaginary parts, which vectorises as well as all split and keeps the products in the transforms' form. */
    void multiplyAccumulate (float* sum, const float* x, const float* hReal, const float* hImaginary, int bins) noexcept;

    /** out[i] += x[i], for i below count. */
    void add (float* out, const float* x, int count) noexcept;

    /** out[i] += sum over k of taps[k] * x[i + k], for i below count: a direct convolution with reversed taps. */
    void addDirectConvolution (float* out, const float* taps, int tapCount, const float* x, int count) noexcept;
}
