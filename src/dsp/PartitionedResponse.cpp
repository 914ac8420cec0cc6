// Head by direct convolution, partitions by products with the band's input spectra, results held until due.
#include "PartitionedResponse.h"

#include "ConvolutionKernels.h"

#include <algorithm>
#include <cstring>

namespace
{
    // A level's partitions are summed this many at a time (a level of the bands has a few dozen at most).
    constexpr int maxPartitionsAtOnce = 32;
}

void PartitionedResponse::prepare (std::shared_ptr<const ResponsePartitions> partitions, const ConvolutionInput& input)
{
    blend.reset();
    sharedCut = std::move (partitions);
    cut = sharedCut.get();
    allocatePending (input);
}

void PartitionedResponse::prepare (const std::vector<float>& response, const ConvolutionInput& input)
{
    prepare (std::make_shared<const ResponsePartitions> (response, input.getPlans()), input);
}

void PartitionedResponse::prepareBlend (const ConvolutionInput& input)
{
    sharedCut.reset();
    blend = std::make_unique<ResponsePartitions> (input.getPlans());
    cut = blend.get();
    allocatePending (input);
}

void PartitionedResponse::allocatePending (const ConvolutionInput& input)
{
    const auto& layout = input.getLayout();

    // Results are owed at most one largest period ahead: every level adds them at its boundary for the period
    // from there on, after the samples before it have been rendered. The ring is a power of two so that time wraps
    // by a mask; each entry of every instance keeps one, so it is no larger than that.
    auto ringSize = 1;
    while (ringSize < layout.largestBlock())
        ringSize <<= 1;

    pendingMask = ringSize - 1;
    pending.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        pending.emplace_back ((size_t) ringSize);

    firstLevelStride = layout.levels.empty() ? 0 : AlignedFloats::padded (2 * input.transform (0).getNumBins());
    firstLevelOwed.allocate ((size_t) (firstLevelStride * input.getNumChannels()));
    firstLevelOwedFrom = -1;
}

void PartitionedResponse::makeBlend (const PartitionedResponse& a, float weightA, const PartitionedResponse* b, float weightB) noexcept
{
    blend->makeBlend (*a.cut, weightA, b != nullptr ? b->cut : nullptr, weightB);
}

void PartitionedResponse::addPendingFrom (ConvolutionInput& input, PartitionedResponse& other, float weight) noexcept
{
    other.releaseFirstLevel (input);

    for (size_t c = 0; c < pending.size() && c < other.pending.size(); ++c)
    {
        auto* ring = pending[c].get();
        const auto* source = other.pending[c].get();
        for (size_t i = 0; i < pending[c].getSize(); ++i)
            ring[i] += weight * source[i];
    }
}

void PartitionedResponse::reset() noexcept
{
    for (auto& ring : pending)
        ring.clear();

    firstLevelOwedFrom = -1;
}

void PartitionedResponse::releaseFirstLevel (ConvolutionInput& input) noexcept
{
    if (firstLevelOwedFrom < 0)
        return;

    const auto& transform = input.transform (0);
    const auto blockSize = transform.getSize() / 2;
    auto* result = input.transformOutput();
    const auto start = (int) (firstLevelOwedFrom & pendingMask);

    for (size_t c = 0; c < pending.size(); ++c)
    {
        transform.inverse (firstLevelOwed.get() + (int) c * firstLevelStride, result);
        // A period never wraps in the ring: its size is a multiple of the period.
        ConvolutionKernels::add (pending[c].get() + start, result + blockSize, blockSize);
    }

    firstLevelOwedFrom = -1;
}

void PartitionedResponse::render (ConvolutionInput& input, float* const* output, int numChannels, int startSample,
                                  int count) noexcept
{
    const auto firstTime = input.getClock() - count;
    const auto headLength = (int) cut->head.size();
    const auto withFirstLevel = firstLevelOwedFrom == firstTime && count == headLength && input.headIsTransformed();

    if (! withFirstLevel)
        releaseFirstLevel (input);

    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        // A chunk never crosses a head-length boundary and the ring's size is a multiple of the head length, so the
        // chunk's owed samples lie in one piece of the ring.
        auto* owed = pending[(size_t) c].get() + (firstTime & pendingMask);

        if (c >= numChannels) // a block with fewer channels than prepared: what the others were owed is dropped
        {
            std::memset (owed, 0, (size_t) count * sizeof (float));
            continue;
        }

        auto* out = output[c] + startSample;
        std::memcpy (out, owed, (size_t) count * sizeof (float));
        std::memset (owed, 0, (size_t) count * sizeof (float));

        if (withFirstLevel)
        {
            addHead (input, c, out, count, firstLevelOwed.get() + c * firstLevelStride);
        }
        else if (input.headIsTransformed())
        {
            auto* product = input.product();
            std::fill (product, product + 2 * input.getHeadTransform().getNumBins(), 0.0f);
            addHead (input, c, out, count, product);
        }
        else // out[i] += sum over j of h[j] x[i - j]; the head is stored reversed, so tap k meets x[i - headLength + 1 + k].
        {
            ConvolutionKernels::addDirectConvolution (out, cut->head.data(), headLength, input.newest (c, count) - headLength + 1, count);
        }
    }

    if (withFirstLevel)
        firstLevelOwedFrom = -1;
}

void PartitionedResponse::addHead (ConvolutionInput& input, int channel, float* out, int count, float* sum) noexcept
{
    const auto& transform = input.getHeadTransform();
    auto* result = input.transformOutput();

    ConvolutionKernels::multiplyAccumulate (sum, input.headSpectrum (channel), cut->headReal.get(), cut->headImaginary.get(),
                                            transform.getNumBins());
    transform.inverse (sum, result);

    // Overlap-save: the window ends with the chunk, and its last headLength + 1 samples are free of wrap-around.
    ConvolutionKernels::add (out, result + transform.getSize() - count, count);
}

void PartitionedResponse::accumulate (ConvolutionInput& input, std::uint32_t dueLevels) noexcept
{
    for (int l = 0; dueLevels != 0; ++l, dueLevels >>= 1)
        if ((dueLevels & 1u) != 0 && cut->levels[(size_t) l].used > 0)
            addLevel (input, l, input.getClock(), input.getClock());
}

void PartitionedResponse::catchUp (ConvolutionInput& input) noexcept
{
    const auto now = input.getClock();
    const auto& layout = input.getLayout();

    for (size_t l = 0; l < cut->levels.size(); ++l)
    {
        const auto blockSize = layout.levels[l].blockSize;
        const auto lastBoundary = now / blockSize * blockSize;

        if (cut->levels[l].used > 0 && lastBoundary > 0)
            addLevel (input, (int) l, lastBoundary, now);
    }
}

void PartitionedResponse::addLevel (ConvolutionInput& input, int l, std::int64_t boundary, std::int64_t firstOwed) noexcept
{
    const auto& level = input.getLayout().levels[(size_t) l];
    const auto& partitions = cut->levels[(size_t) l];
    const auto& transform = input.transform (l);
    const auto bins = transform.getNumBins();
    const auto blockSize = level.blockSize;
    const auto firstAge = level.offset / blockSize - 1;

    auto* result = input.transformOutput();
    // Owed from the boundary itself, the first level's sum can wait for the head's transform of the next period.
    const auto holdForHead = l == 0 && firstOwed == boundary;
    if (holdForHead)
        releaseFirstLevel (input);

    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        auto* sum = holdForHead ? firstLevelOwed.get() + c * firstLevelStride : input.product();
        std::fill (sum, sum + 2 * bins, 0.0f);

        // The input's spectra for the partitions, in batches that the loop sums in registers.
        for (int first = 0; first < partitions.used; first += maxPartitionsAtOnce)
        {
            const auto count = std::min (maxPartitionsAtOnce, partitions.used - first);
            const float* spectra[maxPartitionsAtOnce];
            input.spectra (l, c, firstAge + first, count, spectra);

            ConvolutionKernels::multiplyAccumulatePartitions (sum, spectra, partitions.real.get() + first * partitions.stride,
                                                              partitions.imaginary.get() + first * partitions.stride,
                                                              partitions.stride, count, bins);
        }

        if (holdForHead)
            continue;

        transform.inverse (sum, result);

        // Overlap-save: the second half of the window holds the partitions' sum for the samples from the boundary
        // on; those before firstOwed were rendered already. The ring wraps at most once within them.
        auto* ring = pending[(size_t) c].get();
        const auto first = (int) (firstOwed - boundary);
        const auto start = (int) (firstOwed & pendingMask);
        const auto beforeWrap = std::min (blockSize - first, pendingMask + 1 - start);
        ConvolutionKernels::add (ring + start, result + blockSize + first, beforeWrap);
        ConvolutionKernels::add (ring, result + blockSize + first + beforeWrap, blockSize - first - beforeWrap);
    }

    if (holdForHead)
        firstLevelOwedFrom = boundary;
}
