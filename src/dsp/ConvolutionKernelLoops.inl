// The convolution's loops, compiled once for each instruction set by the file that includes it.
//
// Everything here has internal linkage and no header with inline code comes in: a function compiled for AVX2 with
// external linkage could be the copy the linker keeps for a caller on a processor without AVX2.
#include "ConvolutionKernels.h"

#include <cstddef>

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

// Several partitions at once, bin by bin: each sum is loaded and stored once for all of them. A loop of this shape
// vectorises as the one above does; a count known when compiled unrolls the partitions inside it.
template <std::size_t partitions>
void multiplyAccumulateSome (float* __restrict sum, const float* const* __restrict x, const float* __restrict hReal,
                             const float* __restrict hImaginary, int stride, int bins) noexcept
{
    const float* __restrict xs[partitions];
    const float* __restrict hrs[partitions];
    const float* __restrict his[partitions];
    for (std::size_t p = 0; p < partitions; ++p)
    {
        xs[p] = x[p];
        hrs[p] = hReal + (std::ptrdiff_t) p * stride;
        his[p] = hImaginary + (std::ptrdiff_t) p * stride;
    }

    for (int k = 0; k < bins; ++k)
    {
        auto real = sum[2 * k], imaginary = sum[2 * k + 1];
        for (std::size_t p = 0; p < partitions; ++p)
        {
            const auto xReal = xs[p][2 * k], xImaginary = xs[p][2 * k + 1];
            const auto hr = hrs[p][k], hi = his[p][k];
            real += xReal * hr - xImaginary * hi;
            imaginary += xReal * hi + xImaginary * hr;
        }
        sum[2 * k] = real;
        sum[2 * k + 1] = imaginary;
    }
}

void multiplyAccumulatePartitionsLoop (float* __restrict sum, const float* const* __restrict x,
                                       const float* __restrict hReal, const float* __restrict hImaginary, int stride,
                                       int count, int bins) noexcept
{
    // In the order of the partitions, as many at once as registers hold the sums and the pointers comfortably.
    constexpr int together = 4;
    int p = 0;
    for (; p + together <= count; p += together)
        multiplyAccumulateSome<together> (sum, x + p, hReal + p * stride, hImaginary + p * stride, stride, bins);

    switch (count - p)
    {
        case 3: multiplyAccumulateSome<3> (sum, x + p, hReal + p * stride, hImaginary + p * stride, stride, bins); break;
        case 2: multiplyAccumulateSome<2> (sum, x + p, hReal + p * stride, hImaginary + p * stride, stride, bins); break;
        case 1: multiplyAccumulateSome<1> (sum, x + p, hReal + p * stride, hImaginary + p * stride, stride, bins); break;
        default: break;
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

// The complex spectrum z of first + i second has z[k] = A[k] + i B[k] and z[size - k] = conj (A[k]) + i conj (B[k]),
// A and B the two real signals' spectra: so A[k] = (z[k] + conj z[size - k]) / 2, B[k] = (z[k] - conj z[size - k]) / 2i.
// Bins 0 and size / 2 are their own mirrors, where both spectra are real.
void splitPairSpectrumLoop (const float* __restrict z, float* __restrict a, float* __restrict b, int size) noexcept
{
    const auto half = size / 2;
    a[0] = z[0];
    a[1] = 0.0f;
    b[0] = z[1];
    b[1] = 0.0f;
    a[2 * half] = z[2 * half];
    a[2 * half + 1] = 0.0f;
    b[2 * half] = z[2 * half + 1];
    b[2 * half + 1] = 0.0f;

    for (int k = 1; k < half; ++k)
    {
        const auto real = z[2 * k], imaginary = z[2 * k + 1];
        const auto mirrorReal = z[2 * (size - k)], mirrorImaginary = z[2 * (size - k) + 1];
        a[2 * k] = 0.5f * (real + mirrorReal);
        a[2 * k + 1] = 0.5f * (imaginary - mirrorImaginary);
        b[2 * k] = 0.5f * (imaginary + mirrorImaginary);
        b[2 * k + 1] = 0.5f * (mirrorReal - real);
    }
}

// The same symmetry the other way. The imaginary parts of bins 0 and size / 2 are left out, as the real inverse
// transform leaves them out.
void joinPairSpectrumLoop (const float* __restrict a, const float* __restrict b, float* __restrict z, int size) noexcept
{
    const auto half = size / 2;
    z[0] = a[0];
    z[1] = b[0];
    z[2 * half] = a[2 * half];
    z[2 * half + 1] = b[2 * half];

    for (int k = 1; k < half; ++k)
    {
        const auto aReal = a[2 * k], aImaginary = a[2 * k + 1], bReal = b[2 * k], bImaginary = b[2 * k + 1];
        z[2 * k] = aReal - bImaginary;
        z[2 * k + 1] = aImaginary + bReal;
        z[2 * (size - k)] = aReal + bImaginary;
        z[2 * (size - k) + 1] = bReal - aImaginary;
    }
}

void interleaveLoop (float* __restrict out, const float* __restrict first, const float* __restrict second, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        out[2 * i] = first[i];
        out[2 * i + 1] = second[i];
    }
}

void addDeinterleavedLoop (float* __restrict first, float* __restrict second, const float* __restrict interleaved,
                           int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        first[i] += interleaved[2 * i];
        second[i] += interleaved[2 * i + 1];
    }
}

constexpr Loops loops { multiplyAccumulateLoop, multiplyAccumulatePartitionsLoop, addLoop, addDirectConvolutionLoop,
                        splitPairSpectrumLoop, joinPairSpectrumLoop, interleaveLoop, addDeinterleavedLoop };
} // namespace
} // namespace ConvolutionKernels
