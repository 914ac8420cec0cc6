// The convolution's inner loops, compiled for AVX2 with FMA as well as for any processor, and chosen when loaded.
#pragma once

namespace ConvolutionKernels
{
    /** sum += x * h, bin by bin: sum and x interleaved as the transforms give them, h split into its real and
        imaginary parts, which vectorises as well as all split and keeps the products in the transforms' form. */
    void multiplyAccumulate (float* sum, const float* x, const float* hReal, const float* hImaginary, int bins) noexcept;

    /** The same for count partitions at once: sum += x[p] * h_p for p below count, partition p's spectrum at
        hReal + p * stride and hImaginary + p * stride, added in the order of p. */
    void multiplyAccumulatePartitions (float* sum, const float* const* x, const float* hReal, const float* hImaginary,
                                       int stride, int count, int bins) noexcept;

    /** out[i] += x[i], for i below count. */
    void add (float* out, const float* x, int count) noexcept;

    /** out[i] += sum over k of taps[k] * x[i + k], for i below count: a direct convolution with reversed taps. */
    void addDirectConvolution (float* out, const float* taps, int tapCount, const float* x, int count) noexcept;

    /** From the complex spectrum z (size bins) of a pair of real signals transformed as first + i second, each
        signal's own spectrum (size / 2 + 1 interleaved bins), as a real transform gives it. */
    void splitPairSpectrum (const float* z, float* first, float* second, int size) noexcept;

    /** The other way: the complex spectrum of first + i second from the two signals' spectra. */
    void joinPairSpectrum (const float* first, const float* second, float* z, int size) noexcept;

    /** out[2 i] = first[i], out[2 i + 1] = second[i], for i below count. */
    void interleave (float* out, const float* first, const float* second, int count) noexcept;

    /** first[i] += interleaved[2 i], second[i] += interleaved[2 i + 1], for i below count. */
    void addDeinterleaved (float* first, float* second, const float* interleaved, int count) noexcept;

    /** One build of the loops above, which run the build the processor can run fastest. */
    struct Loops
    {
        void (*multiplyAccumulate) (float*, const float*, const float*, const float*, int) noexcept;
        void (*multiplyAccumulatePartitions) (float*, const float* const*, const float*, const float*, int, int, int) noexcept;
        void (*add) (float*, const float*, int) noexcept;
        void (*addDirectConvolution) (float*, const float*, int, const float*, int) noexcept;
        void (*splitPairSpectrum) (const float*, float*, float*, int) noexcept;
        void (*joinPairSpectrum) (const float*, const float*, float*, int) noexcept;
        void (*interleave) (float*, const float*, const float*, int) noexcept;
        void (*addDeinterleaved) (float*, float*, const float*, int) noexcept;
    };

    /** generic runs on any processor of the target (in vectors: SSE2 on x86-64, NEON on 64-bit ARM); avx2, in x86-64
        builds only, on processors with AVX2 and FMA. */
    enum class Path
    {
        generic,
        avx2
    };

    /** The build for path, or nullptr where this binary lacks it or this processor cannot run it: for tests. */
    const Loops* getLoops (Path path) noexcept;

    /** The build the functions above run, chosen once as the binary was loaded. */
    Path getSelectedPath() noexcept;

    namespace Builds
    {
        extern const Loops generic; // ConvolutionKernelsGeneric.cpp
        extern const Loops avx2;    // ConvolutionKernelsAvx2.cpp, in x86-64 builds only
    }
}
