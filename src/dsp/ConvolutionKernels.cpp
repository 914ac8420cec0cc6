// Runs the convolution's loops in the build chosen for this processor when the binary is loaded.
//
// One choice made in our own code, the same on Linux and Windows: GCC's target_clones would choose through ifunc,
// which Windows does not have. ConvolutionKernelsAvx2.cpp is compiled with -mavx2 -mfma, which gives these loops
// the very instructions GCC's x86-64-v3 clones had, and no instruction the test below does not check for; it runs
// wherever the processor has both, whatever its model or maker. Being plain calls through a pointer, both builds
// also run under the sanitizers, which the clones' ifunc kept out. On 64-bit ARM the generic build is the only one
// and already runs in NEON vectors, which every such processor has: there is nothing to choose.
#include "ConvolutionKernels.h"

#include <ProcessorFeatures.h>

namespace ConvolutionKernels
{
namespace
{
// Constant-initialised, so that a call made before the choice below, however early, still runs correct loops.
const Loops* selected = &Builds::generic;

// Chosen as the binary is loaded, before any audio thread can call in: the audio thread then only follows a pointer,
// with no test, guard or lock on the way.
struct ChooseWhenLoaded
{
    ChooseWhenLoaded() noexcept
    {
        if (const auto* fastest = getLoops (Path::avx2))
            selected = fastest;
    }
} chooseWhenLoaded;
} // namespace

const Loops* getLoops (Path path) noexcept
{
    switch (path)
    {
        case Path::generic:
            return &Builds::generic;
        case Path::avx2:
#if DIRAZOZU2_HAVE_AVX2_CONVOLUTION
            return dirazozu2::processorHasAvx2AndFma() ? &Builds::avx2 : nullptr;
#else
            return nullptr;
#endif
    }
    return nullptr;
}

Path getSelectedPath() noexcept
{
    return selected == &Builds::generic ? Path::generic : Path::avx2;
}

void multiplyAccumulate (float* sum, const float* x, const float* hReal, const float* hImaginary, int bins) noexcept
{
    selected->multiplyAccumulate (sum, x, hReal, hImaginary, bins);
}

void multiplyAccumulatePartitions (float* sum, const float* const* x, const float* hReal, const float* hImaginary,
                                   int stride, int count, int bins) noexcept
{
    selected->multiplyAccumulatePartitions (sum, x, hReal, hImaginary, stride, count, bins);
}

void add (float* out, const float* x, int count) noexcept
{
    selected->add (out, x, count);
}

void addDirectConvolution (float* out, const float* taps, int tapCount, const float* x, int count) noexcept
{
    selected->addDirectConvolution (out, taps, tapCount, x, count);
}

void splitPairSpectrum (const float* z, float* first, float* second, int size) noexcept
{
    selected->splitPairSpectrum (z, first, second, size);
}

void joinPairSpectrum (const float* first, const float* second, float* z, int size) noexcept
{
    selected->joinPairSpectrum (first, second, z, size);
}

void interleave (float* out, const float* first, const float* second, int count) noexcept
{
    selected->interleave (out, first, second, count);
}

void addDeinterleaved (float* first, float* second, const float* interleaved, int count) noexcept
{
    selected->addDeinterleaved (first, second, interleaved, count);
}
} // namespace ConvolutionKernels
