// Head by direct convolution, partitions by products with the band's input spectra, results held until due.
#include "PartitionedResponse.h"

#include "ConvolutionKernels.h"

#include <algorithm>
#include <cstring>
#include <limits>

void PartitionedResponse::prepare (const std::vector<float>& response, const ConvolutionInput& input)
{
    const auto& layout = input.getLayout();
    const auto length = (int) response.size();
    allocate (input, length);

    // Stored reversed and padded at the front to the layout's head length, so that heads of responses of any
    // length line up tap for tap and can be blended.
    for (int k = 0; k < std::min (length, layout.headLength); ++k)
        head[(size_t) (layout.headLength - 1 - k)] = response[(size_t) k];

    AlignedFloats segment, bins;

    // The transforms give interleaved bins; stored split, the products with the input's spectra vectorise.
    const auto transformPart = [&] (const RealTransform& transform, int start, int partLength, float* real, float* imaginary)
    {
        segment.allocate ((size_t) transform.getSize());
        bins.allocate ((size_t) (2 * transform.getNumBins()));
        const auto scale = 1.0f / (float) transform.getSize();

        for (int i = start; i < std::min (length, start + partLength); ++i)
            segment.get()[i - start] = response[(size_t) i] * scale;

        transform.forward (segment.get(), bins.get());

        for (int k = 0; k < transform.getNumBins(); ++k)
        {
            real[k] = bins.get()[2 * k];
            imaginary[k] = bins.get()[2 * k + 1];
        }
    };

    transformPart (input.getHeadTransform(), 0, layout.headLength, headReal.get(), headImaginary.get());

    for (size_t l = 0; l < layout.levels.size(); ++l)
    {
        const auto& level = layout.levels[l];
        auto& partitions = levels[l];

        for (int p = 0; p < partitions.count; ++p)
            transformPart (input.transform ((int) l), level.offset + p * level.blockSize, level.blockSize,
                           partitions.real.get() + p * partitions.stride, partitions.imaginary.get() + p * partitions.stride);
    }
}

void PartitionedResponse::prepareBlend (const ConvolutionInput& input)
{
    allocate (input, std::numeric_limits<int>::max());
}

void PartitionedResponse::allocate (const ConvolutionInput& input, int length)
{
    const auto& layout = input.getLayout();
    head.assign ((size_t) layout.headLength, 0.0f);
    headReal.allocate ((size_t) input.getHeadTransform().getNumBins());
    headImaginary.allocate ((size_t) input.getHeadTransform().getNumBins());
    levels.clear();

    for (size_t l = 0; l < layout.levels.size(); ++l)
    {
        const auto& level = layout.levels[l];
        LevelPartitions partitions;
        partitions.stride = AlignedFloats::padded (input.transform ((int) l).getNumBins());
        // Partitions past the end of the response would only ever multiply by zero.
        partitions.count = (int) std::clamp (((std::int64_t) length - level.offset + level.blockSize - 1) / level.blockSize,
                                             (std::int64_t) 0, (std::int64_t) level.partitions);
        partitions.used = partitions.count;
        partitions.real.allocate ((size_t) (partitions.count * partitions.stride));
        partitions.imaginary.allocate ((size_t) (partitions.count * partitions.stride));
        levels.push_back (std::move (partitions));
    }

    // Results are owed at most one largest period ahead; the ring is a power of two so that time wraps by a mask.
    auto ringSize = 1;
    while (ringSize < 2 * layout.largestBlock())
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
    for (size_t k = 0; k < head.size(); ++k)
        head[k] = weightA * a.head[k] + (b != nullptr ? weightB * b->head[k] : 0.0f);

    for (size_t k = 0; k < headReal.getSize(); ++k)
    {
        headReal.get()[k] = weightA * a.headReal.get()[k] + (b != nullptr ? weightB * b->headReal.get()[k] : 0.0f);
        headImaginary.get()[k] = weightA * a.headImaginary.get()[k] + (b != nullptr ? weightB * b->headImaginary.get()[k] : 0.0f);
    }

    for (size_t l = 0; l < levels.size(); ++l)
    {
        auto& blend = levels[l];
        const auto& first = a.levels[l];
        const auto* second = b != nullptr ? &b->levels[l] : nullptr;
        const auto used = std::max (first.count, second != nullptr ? second->count : 0);
        const auto floats = (size_t) (used * blend.stride);

        const auto mix = [&] (float* out, const float* x, int xCount, const float* y, int yCount)
        {
            for (size_t i = 0; i < floats; ++i)
            {
                const auto p = (int) (i / (size_t) blend.stride);
                out[i] = (p < xCount ? weightA * x[i] : 0.0f) + (y != nullptr && p < yCount ? weightB * y[i] : 0.0f);
            }
        };

        mix (blend.real.get(), first.real.get(), first.count, second != nullptr ? second->real.get() : nullptr,
             second != nullptr ? second->count : 0);
        mix (blend.imaginary.get(), first.imaginary.get(), first.count, second != nullptr ? second->imaginary.get() : nullptr,
             second != nullptr ? second->count : 0);
        blend.used = used;
    }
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
    const auto headLength = (int) head.size();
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
            ConvolutionKernels::addDirectConvolution (out, head.data(), headLength, input.newest (c, count) - headLength + 1, count);
        }
    }

    if (withFirstLevel)
        firstLevelOwedFrom = -1;
}

void PartitionedResponse::addHead (ConvolutionInput& input, int channel, float* out, int count, float* sum) noexcept
{
    const auto& transform = input.getHeadTransform();
    auto* result = input.transformOutput();

    ConvolutionKernels::multiplyAccumulate (sum, input.headSpectrum (channel), headReal.get(), headImaginary.get(),
                                            transform.getNumBins());
    transform.inverse (sum, result);

    // Overlap-save: the window ends with the chunk, and its last headLength + 1 samples are free of wrap-around.
    ConvolutionKernels::add (out, result + transform.getSize() - count, count);
}

void PartitionedResponse::accumulate (ConvolutionInput& input, std::uint32_t dueLevels) noexcept
{
    for (int l = 0; dueLevels != 0; ++l, dueLevels >>= 1)
        if ((dueLevels & 1u) != 0 && levels[(size_t) l].used > 0)
            addLevel (input, l, input.getClock(), input.getClock());
}

void PartitionedResponse::catchUp (ConvolutionInput& input) noexcept
{
    const auto now = input.getClock();
    const auto& layout = input.getLayout();

    for (size_t l = 0; l < levels.size(); ++l)
    {
        const auto blockSize = layout.levels[l].blockSize;
        const auto lastBoundary = now / blockSize * blockSize;

        if (levels[l].used > 0 && lastBoundary > 0)
            addLevel (input, (int) l, lastBoundary, now);
    }
}

void PartitionedResponse::addLevel (ConvolutionInput& input, int l, std::int64_t boundary, std::int64_t firstOwed) noexcept
{
    const auto& level = input.getLayout().levels[(size_t) l];
    const auto& partitions = levels[(size_t) l];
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

        for (int p = 0; p < partitions.used; ++p)
            ConvolutionKernels::multiplyAccumulate (sum, input.spectrum (l, c, firstAge + p), partitions.real.get() + p * partitions.stride,
                                                    partitions.imaginary.get() + p * partitions.stride, bins);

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
