// Each build of the convolution's loops against plain sums, at the lengths and offsets that reach every tail.
#include "dsp/ConvolutionKernels.h"

#include <ProcessorFeatures.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    using ConvolutionKernels::Loops;
    using ConvolutionKernels::Path;

    // Around the vectors of 4 (SSE2) and 8 (AVX2) floats, their unrolled pairs and the direct convolution's groups
    // of 32 outputs, as well as a transform's bin count (1025) and an odd length; offsets of a float or three from
    // the allocations' alignment, which no vector load or store may count on.
    const int lengths[] = { 0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 1000, 1025 };
    const int offsets[] = { 0, 1, 3 };
    // None, one, an odd count, and the shortest head the bands convolve directly.
    const int tapCounts[] = { 0, 1, 7, 64 };

    // Written around every output; a loop that writes past either end changes one.
    constexpr float guardValue = 1234.5f;
    constexpr int guardFloats = 16;

    // Values in [-1, 1).
    std::vector<float> randomFloats (int count, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> value (-1.0f, 1.0f);
        std::vector<float> v ((size_t) count);
        for (auto& x : v)
            x = value (random);
        return v;
    }

    struct GuardedOutput
    {
        GuardedOutput (int length, int misalignment, unsigned seed)
            : storage ((size_t) (guardFloats + misalignment + length + guardFloats), guardValue), count (length),
              offset (misalignment)
        {
            const auto initial = randomFloats (count, seed);
            std::copy (initial.begin(), initial.end(), data());
        }

        float* data() noexcept { return storage.data() + guardFloats + offset; }

        bool guardsIntact() const
        {
            for (int i = 0; i < guardFloats + offset; ++i)
                if (storage[(size_t) i] != guardValue)
                    return false;
            for (size_t i = (size_t) (guardFloats + offset + count); i < storage.size(); ++i)
                if (storage[i] != guardValue)
                    return false;
            return true;
        }

        std::vector<float> storage;
        int count, offset;
    };

    // An input starting misalignment floats into an allocation that ends with it, so that the sanitizer build
    // reports any read past its end.
    struct OffsetInput
    {
        OffsetInput (int length, int misalignment, unsigned seed)
            : storage (randomFloats (misalignment + length, seed)), offset (misalignment) {}
        const float* data() const noexcept { return storage.data() + offset; }
        double operator[] (int i) const noexcept { return storage[(size_t) (offset + i)]; }
        std::vector<float> storage;
        int offset;
    };

    // Within float rounding, as tight as it can be proven: each of n terms summed in float, a product or the initial
    // value, passes through at most n roundings of at most FLT_EPSILON / 2, in any order and with products fused or
    // not, so the sum is within gamma(n) = n u / (1 - n u) of the sum of the terms' magnitudes (Higham, 3.1). The
    // reference sums exact products in double, whose own error is some nine digits smaller. A term lost or counted
    // twice in a tail is of the order of one magnitude.
    void expectWithinRounding (float actual, double exact, double magnitudes, int terms, int index)
    {
        const double u = FLT_EPSILON / 2.0, gamma = terms * u / (1.0 - terms * u);
        EXPECT_NEAR (actual, exact, gamma * magnitudes) << "at index " << index;
    }

    class ConvolutionKernelsBuild : public ::testing::TestWithParam<Path>
    {
    protected:
        void SetUp() override
        {
            loops = ConvolutionKernels::getLoops (GetParam());
            if (loops == nullptr)
                GTEST_SKIP() << "this binary or this processor cannot run this build";
        }

        const Loops* loops = nullptr;
    };
}

TEST_P (ConvolutionKernelsBuild, MultiplyAccumulateAddsEachComplexProduct)
{
    for (const auto bins : lengths)
        for (const auto offset : offsets)
        {
            SCOPED_TRACE (testing::Message() << bins << " bins, offset " << offset);
            GuardedOutput sum (2 * bins, offset, 1);
            const OffsetInput x (2 * bins, offset, 2), hReal (bins, offset, 3), hImaginary (bins, offset, 4);
            const std::vector<float> before (sum.data(), sum.data() + 2 * bins);

            loops->multiplyAccumulate (sum.data(), x.data(), hReal.data(), hImaginary.data(), bins);

            for (int k = 0; k < bins; ++k)
            {
                const double xr = x[2 * k], xi = x[2 * k + 1], hr = hReal[k], hi = hImaginary[k];
                const double sr = before[(size_t) (2 * k)], si = before[(size_t) (2 * k + 1)];
                expectWithinRounding (sum.data()[2 * k], sr + xr * hr - xi * hi,
                                      std::abs (sr) + std::abs (xr * hr) + std::abs (xi * hi), 3, 2 * k);
                expectWithinRounding (sum.data()[2 * k + 1], si + xr * hi + xi * hr,
                                      std::abs (si) + std::abs (xr * hi) + std::abs (xi * hr), 3, 2 * k + 1);
            }
            EXPECT_TRUE (sum.guardsIntact());
        }
}

TEST_P (ConvolutionKernelsBuild, MultiplyAccumulatePartitionsAddsEveryPartitionsProducts)
{
    // Counts below, at and past the partitions summed together, with spectra of each partition strided apart.
    for (const auto count : { 0, 1, 3, 4, 5, 9, 15 })
        for (const auto bins : { 0, 1, 7, 8, 9, 65, 129, 1025 })
            for (const auto offset : offsets)
            {
                SCOPED_TRACE (testing::Message() << count << " partitions of " << bins << " bins, offset " << offset);
                const auto stride = bins + 5;
                GuardedOutput sum (2 * bins, offset, 21);
                std::vector<OffsetInput> spectra;
                std::vector<const float*> x;
                for (int p = 0; p < count; ++p)
                    spectra.emplace_back (2 * bins, offset, 30u + (unsigned) p);
                for (const auto& spectrum : spectra)
                    x.push_back (spectrum.data());
                const OffsetInput hReal (count * stride, offset, 22), hImaginary (count * stride, offset, 23);
                const std::vector<float> before (sum.data(), sum.data() + 2 * bins);

                loops->multiplyAccumulatePartitions (sum.data(), x.data(), hReal.data(), hImaginary.data(), stride, count, bins);

                for (int k = 0; k < bins; ++k)
                {
                    double real = before[(size_t) (2 * k)], imaginary = before[(size_t) (2 * k + 1)];
                    double realMagnitudes = std::abs (real), imaginaryMagnitudes = std::abs (imaginary);
                    for (int p = 0; p < count; ++p)
                    {
                        const double xr = spectra[(size_t) p][2 * k], xi = spectra[(size_t) p][2 * k + 1];
                        const double hr = hReal[p * stride + k], hi = hImaginary[p * stride + k];
                        real += xr * hr - xi * hi;
                        imaginary += xr * hi + xi * hr;
                        realMagnitudes += std::abs (xr * hr) + std::abs (xi * hi);
                        imaginaryMagnitudes += std::abs (xr * hi) + std::abs (xi * hr);
                    }
                    expectWithinRounding (sum.data()[2 * k], real, realMagnitudes, 1 + 2 * count, 2 * k);
                    expectWithinRounding (sum.data()[2 * k + 1], imaginary, imaginaryMagnitudes, 1 + 2 * count, 2 * k + 1);
                }
                EXPECT_TRUE (sum.guardsIntact());
            }
}

TEST_P (ConvolutionKernelsBuild, AddAddsEachSample)
{
    for (const auto count : lengths)
        for (const auto offset : offsets)
        {
            SCOPED_TRACE (testing::Message() << count << " samples, offset " << offset);
            GuardedOutput out (count, offset, 5);
            const OffsetInput x (count, offset, 6);
            const std::vector<float> before (out.data(), out.data() + count);

            loops->add (out.data(), x.data(), count);

            for (int i = 0; i < count; ++i)
            {
                const double o = before[(size_t) i];
                expectWithinRounding (out.data()[i], o + x[i], std::abs (o) + std::abs (x[i]), 2, i);
            }
            EXPECT_TRUE (out.guardsIntact());
        }
}

TEST_P (ConvolutionKernelsBuild, DirectConvolutionAddsEveryTapToEveryOutput)
{
    for (const auto taps : tapCounts)
        for (const auto count : lengths)
            for (const auto offset : offsets)
            {
                SCOPED_TRACE (testing::Message() << taps << " taps, " << count << " samples, offset " << offset);
                GuardedOutput out (count, offset, 7);
                const OffsetInput h (taps, offset, 8);
                // Output i reads x[i] to x[i + taps - 1].
                const OffsetInput x (count + std::max (taps - 1, 0), offset, 9);
                const std::vector<float> before (out.data(), out.data() + count);

                loops->addDirectConvolution (out.data(), h.data(), taps, x.data(), count);

                for (int i = 0; i < count; ++i)
                {
                    double exact = before[(size_t) i], magnitudes = std::abs (exact);
                    for (int k = 0; k < taps; ++k)
                    {
                        exact += h[k] * x[i + k];
                        magnitudes += std::abs (h[k] * x[i + k]);
                    }
                    expectWithinRounding (out.data()[i], exact, magnitudes, taps + 1, i);
                }
                EXPECT_TRUE (out.guardsIntact());
            }
}

INSTANTIATE_TEST_SUITE_P (EachBuild, ConvolutionKernelsBuild, ::testing::Values (Path::generic, Path::avx2),
                          [] (const auto& info) { return info.param == Path::generic ? "Generic" : "Avx2"; });

TEST (ConvolutionKernelsTest, TheFunctionsRunTheAvx2BuildWhereTheProcessorHasAvx2AndFma)
{
#if defined(__x86_64__) && ! defined(__APPLE__)
    // Every x86-64 build on Linux and Windows has the AVX2 build; a multi-architecture macOS build may not.
    EXPECT_EQ (ConvolutionKernels::getLoops (Path::avx2) != nullptr, dirazozu2::processorHasAvx2AndFma());
#endif
    const auto fastest = ConvolutionKernels::getLoops (Path::avx2) != nullptr ? Path::avx2 : Path::generic;
    ASSERT_EQ (ConvolutionKernels::getSelectedPath(), fastest);

    // And they run it: the same instructions give the same floats, and the other build, which rounds fused
    // multiply-adds differently, gives different ones somewhere in these bins.
    constexpr int bins = 1025;
    const auto x = randomFloats (2 * bins, 10), hReal = randomFloats (bins, 11), hImaginary = randomFloats (bins, 12);
    const auto initial = randomFloats (2 * bins, 13);
    const auto through = [&] (auto multiplyAccumulate)
    {
        auto sum = initial;
        multiplyAccumulate (sum.data(), x.data(), hReal.data(), hImaginary.data(), bins);
        return sum;
    };

    const auto viaFunctions = through (&ConvolutionKernels::multiplyAccumulate);
    EXPECT_EQ (viaFunctions, through (ConvolutionKernels::getLoops (fastest)->multiplyAccumulate));
    if (fastest == Path::avx2)
        EXPECT_NE (viaFunctions, through (ConvolutionKernels::getLoops (Path::generic)->multiplyAccumulate));
}
