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

const float* PartitionedResponse::transformBack (ConvolutionInput& input, const RealTransform& real,
                                                 const PairedTransform& paired, float* first, float* second) noexcept
{
    auto* result = input.transformSignal();

    if (second != nullptr)
        paired.inverse (first, second, result, input.transformWork());
    else
        real.inverse (first, result);

    return result;
}

void PartitionedResponse::addBack (const float* result, float* first, float* second, int from, int count) noexcept
{
    if (second != nullptr)
        ConvolutionKernels::addDeinterleaved (first, second, result + 2 * from, count);
    else
        ConvolutionKernels::add (first, result + from, count);
}

void PartitionedResponse::releaseFirstLevel (ConvolutionInput& input) noexcept
{
    if (firstLevelOwedFrom < 0)
        return;

    const auto& transform = input.transform (0);
    const auto blockSize = transform.getSize() / 2;
    const auto start = (int) (firstLevelOwedFrom & pendingMask);
    const auto channels = (int) pending.size();

    for (int c = 0; c < channels; c += 2)
    {
        const auto pair = c + 1 < channels;
        const auto* result = transformBack (input, transform, input.pairedTransform (0), owedSpectrum (c),
                                            pair ? owedSpectrum (c + 1) : nullptr);
        // A period never wraps in the ring: its size is a multiple of the period.
        addBack (result, pending[(size_t) c].get() + start, pair ? pending[(size_t) c + 1].get() + start : nullptr,
                 blockSize, blockSize);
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

    numChannels = std::min (numChannels, input.getNumChannels());

    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        // A chunk never crosses a head-length boundary and the ring's size is a multiple of the head length, so the
        // chunk's owed samples lie in one piece of the ring.
        auto* owed = pending[(size_t) c].get() + (firstTime & pendingMask);

        // A block with fewer channels than prepared: what the others were owed is dropped.
        if (c < numChannels)
            std::memcpy (output[c] + startSample, owed, (size_t) count * sizeof (float));

        std::memset (owed, 0, (size_t) count * sizeof (float));
    }

    if (input.headIsTransformed())
    {
        // The head's products go into the first level's sum held for this period, or into a sum of their own; both
        // are transformed back a pair of channels at a time.
        const auto& transform = input.getHeadTransform();
        const auto bins = transform.getNumBins();

        for (int c = 0; c < numChannels; ++c)
        {
            auto* sum = withFirstLevel ? owedSpectrum (c) : input.product (c);
            if (! withFirstLevel)
                std::fill (sum, sum + 2 * bins, 0.0f);
            ConvolutionKernels::multiplyAccumulate (sum, input.headSpectrum (c), cut->headReal.get(), cut->headImaginary.get(), bins);
        }

        for (int c = 0; c < numChannels; c += 2)
        {
            const auto pair = c + 1 < numChannels;
            const auto sum = [&] (int channel) { return withFirstLevel ? owedSpectrum (channel) : input.product (channel); };
            const auto* result = transformBack (input, transform, input.getPairedHeadTransform(), sum (c), pair ? sum (c + 1) : nullptr);

            // Overlap-save: the window ends with the chunk, and its last headLength + 1 samples are free of wrap-around.
            addBack (result, output[c] + startSample, pair ? output[c + 1] + startSample : nullptr,
                     transform.getSize() - count, count);
        }
    }
    else // out[i] += sum over j of h[j] x[i - j]; the head is stored reversed, so tap k meets x[i - headLength + 1 + k].
    {
        for (int c = 0; c < numChannels; ++c)
            ConvolutionKernels::addDirectConvolution (output[c] + startSample, cut->head.data(), headLength,
                                                      input.newest (c, count) - headLength + 1, count);
    }

    if (withFirstLevel)
        firstLevelOwedFrom = -1;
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
    const auto channels = input.getNumChannels();

    // Owed from the boundary itself, the first level's sum can wait for the head's transform of the next period.
    const auto holdForHead = l == 0 && firstOwed == boundary;
    if (holdForHead)
        releaseFirstLevel (input);

    const auto sum = [&] (int channel) { return holdForHead ? owedSpectrum (channel) : input.product (channel); };

    for (int c = 0; c < channels; ++c)
    {
        auto* channelSum = sum (c);
        std::fill (channelSum, channelSum + 2 * bins, 0.0f);

        // The input's spectra for the partitions, in batches that the loop sums in registers.
        for (int first = 0; first < partitions.used; first += maxPartitionsAtOnce)
        {
            const auto count = std::min (maxPartitionsAtOnce, partitions.used - first);
            const float* spectra[maxPartitionsAtOnce];
            input.spectra (l, c, firstAge + first, count, spectra);

            ConvolutionKernels::multiplyAccumulatePartitions (channelSum, spectra, partitions.real.get() + first * partitions.stride,
                                                              partitions.imaginary.get() + first * partitions.stride,
                                                              partitions.stride, count, bins);
        }
    }

    if (holdForHead)
    {
        firstLevelOwedFrom = boundary;
        return;
    }

    // Overlap-save: the second half of the window holds the partitions' sum for the samples from the boundary on;
    // those before firstOwed were rendered already. The ring wraps at most once within them.
    const auto first = (int) (firstOwed - boundary);
    const auto start = (int) (firstOwed & pendingMask);
    const auto beforeWrap = std::min (blockSize - first, pendingMask + 1 - start);

    for (int c = 0; c < channels; c += 2)
    {
        const auto pair = c + 1 < channels;
        const auto* result = transformBack (input, transform, input.pairedTransform (l), sum (c), pair ? sum (c + 1) : nullptr);
        auto* ring = pending[(size_t) c].get();
        auto* secondRing = pair ? pending[(size_t) c + 1].get() : nullptr;

        addBack (result, ring + start, pair ? secondRing + start : nullptr, blockSize + first, beforeWrap);
        addBack (result, ring, secondRing, blockSize + first + beforeWrap, blockSize - first - beforeWrap);
    }
}
