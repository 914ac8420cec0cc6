// The band's input history, its level clock and the spectra of its newest windows.
#include "ConvolutionInput.h"

#include "ConvolutionKernels.h"

#include <algorithm>
#include <cstring>

void ConvolutionInput::prepare (const ConvolutionLayout& layout, int channels)
{
    prepare (std::make_shared<const ConvolutionPlans> (layout), channels);
}

void ConvolutionInput::prepare (std::shared_ptr<const ConvolutionPlans> newPlans, int channels)
{
    plans = std::move (newPlans);
    layout = plans->getLayout();
    numChannels = channels;
    levels.clear();

    headTransform = &plans->head();
    headStride = AlignedFloats::padded (2 * headTransform->getNumBins());
    ownHeadSpectra.allocate ((size_t) (headStride * numChannels));
    headSpectra.assign ((size_t) numChannels, nullptr);

    auto widestBins = headTransform->getNumBins();
    historyKept = 2 * layout.headLength;

    for (size_t l = 0; l < layout.levels.size(); ++l)
    {
        const auto& level = layout.levels[l];
        LevelSpectra spectra;
        spectra.transform = &plans->level ((int) l);
        spectra.stride = AlignedFloats::padded (2 * spectra.transform->getNumBins());
        spectra.depth = level.historyDepth();
        spectra.bins.allocate ((size_t) (spectra.stride * spectra.depth * numChannels));
        widestBins = std::max (widestBins, spectra.transform->getNumBins());
        levels.push_back (std::move (spectra));

        // Remaking the spectra reaches back depth windows of two periods from a clock up to one period past the
        // newest: (depth + 2) periods.
        historyKept = std::max (historyKept, (level.historyDepth() + 2) * level.blockSize);
    }

    historyKept = AlignedFloats::padded (historyKept);
    // Room for a few largest periods past what is kept: the kept samples move back once per room filled, a copy
    // of a few floats per sample, far fewer than the transforms cost, and a small footprint for every band of every
    // instance.
    const auto capacity = historyKept + AlignedFloats::padded (roomInLargestPeriods * std::max (layout.largestBlock(), layout.headLength));

    histories.clear();
    for (int c = 0; c < numChannels; ++c)
        histories.emplace_back ((size_t) capacity);

    // Interleaved, a pair's signal and its complex spectrum take two floats a sample.
    const auto largestTransform = plans->getLargestTransformSize();
    signal.allocate ((size_t) (2 * largestTransform));
    spectrumWork.allocate ((size_t) (2 * largestTransform));
    productStride = AlignedFloats::padded (2 * widestBins);
    products.allocate ((size_t) (productStride * numChannels));

    reset();
}

void ConvolutionInput::reset() noexcept
{
    for (auto& history : histories)
        history.clear();

    for (auto& level : levels)
    {
        level.bins.clear();
        level.newest = 0;
    }

    writeIndex = historyKept; // silence before the first sample
    clock = 0;
    spectraCurrent = true;
    headTransformed = false;
    levelZeroTransformedNow = false;
}

int ConvolutionInput::samplesToNextBoundary() const noexcept
{
    return layout.headLength - (int) (clock % layout.headLength);
}

void ConvolutionInput::push (const float* const* channels, int count) noexcept
{
    if (numChannels == 0)
        return;

    if (writeIndex + count > (int) histories.front().getSize())
        compactHistory();

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* source = channels[c];
        auto* destination = histories[(size_t) c].get() + writeIndex;

        for (int i = 0; i < count; ++i)
        {
            const auto sample = source[i];
            destination[i] = sample - sample == 0.0f ? sample : 0.0f; // NaN and infinities fail this
        }
    }

    writeIndex += count;
    clock += count;
    headTransformed = false;
    levelZeroTransformedNow = false;
}

void ConvolutionInput::compactHistory() noexcept
{
    for (auto& history : histories)
        std::memmove (history.get(), history.get() + writeIndex - historyKept, (size_t) historyKept * sizeof (float));

    writeIndex = historyKept;
}

std::uint32_t ConvolutionInput::transformDueLevels() noexcept
{
    if (! spectraCurrent || clock % layout.headLength != 0)
        return 0;

    std::uint32_t due = 0;

    for (size_t l = 0; l < levels.size(); ++l)
    {
        if (clock % layout.levels[l].blockSize != 0)
            break; // block sizes double, so no larger level is due either

        auto& level = levels[l];
        level.newest = (level.newest + 1) % level.depth;
        transformLevel ((int) l, clock, level.newest);
        due |= 1u << l;
    }

    levelZeroTransformedNow = (due & 1u) != 0;
    return due;
}

void ConvolutionInput::prepareHead (int count) noexcept
{
    headTransformed = count >= minimumTransformedChunk();

    if (! headTransformed)
        return;

    // Level 0's partitions are head-sized, so at its boundary it has just transformed this very window.
    if (levelZeroTransformedNow)
    {
        for (int c = 0; c < numChannels; ++c)
            headSpectra[(size_t) c] = spectrum (0, c, 0);
        return;
    }

    transformWindows (*headTransform, plans->pairedHead(), writeIndex, [this] (int c) { return ownHeadSpectra.get() + c * headStride; });

    for (int c = 0; c < numChannels; ++c)
        headSpectra[(size_t) c] = ownHeadSpectra.get() + c * headStride;
}

void ConvolutionInput::keepSpectraCurrent() noexcept
{
    if (spectraCurrent)
        return;

    spectraCurrent = true;

    // Remake every spectrum a level reads, as if it had been transformed on time: the newest at the level's last
    // boundary, the others one period before each other.
    for (size_t l = 0; l < levels.size(); ++l)
    {
        const auto blockSize = layout.levels[l].blockSize;
        const auto lastBoundary = clock / blockSize * blockSize;
        auto& level = levels[l];

        for (int age = 0; age < level.depth; ++age)
        {
            const auto slot = ((level.newest - age) % level.depth + level.depth) % level.depth;
            transformLevel ((int) l, lastBoundary - age * (std::int64_t) blockSize, slot);
        }
    }
}

void ConvolutionInput::transformLevel (int l, std::int64_t windowEnd, int slot) noexcept
{
    auto& level = levels[(size_t) l];
    // How far back from the newest sample the window ends; before the first sample the history holds silence.
    const auto endIndex = writeIndex - (int) (clock - windowEnd);

    transformWindows (*level.transform, plans->pairedLevel (l), endIndex,
                      [&level, slot, this] (int c) { return level.bins.get() + (slot * numChannels + c) * level.stride; });
}

template <typename Spectrum>
void ConvolutionInput::transformWindows (const RealTransform& real, const PairedTransform& paired, int endIndex,
                                         Spectrum spectrum) noexcept
{
    const auto size = real.getSize();

    // Copied out (interleaved for a pair) so that the transforms always run on arrays aligned as they were planned.
    for (int c = 0; c < numChannels; c += 2)
    {
        const auto* first = histories[(size_t) c].get() + endIndex - size;

        if (c + 1 < numChannels)
        {
            ConvolutionKernels::interleave (signal.get(), first, histories[(size_t) c + 1].get() + endIndex - size, size);
            paired.forward (signal.get(), spectrum (c), spectrum (c + 1), spectrumWork.get());
        }
        else
        {
            std::memcpy (signal.get(), first, (size_t) size * sizeof (float));
            real.forward (signal.get(), spectrum (c));
        }
    }
}

const float* ConvolutionInput::spectrum (int l, int channel, int age) const noexcept
{
    const auto& level = levels[(size_t) l];
    auto slot = level.newest - age;
    if (slot < 0)
        slot += level.depth * ((level.depth - 1 - slot) / level.depth);
    return level.bins.get() + (slot * numChannels + channel) * level.stride;
}

void ConvolutionInput::spectra (int l, int channel, int firstAge, int count, const float** out) const noexcept
{
    const auto& level = levels[(size_t) l];
    auto slot = level.newest - firstAge;
    if (slot < 0)
        slot += level.depth * ((level.depth - 1 - slot) / level.depth);
    const auto step = numChannels * level.stride;
    const auto* base = level.bins.get() + channel * level.stride;

    for (int i = 0; i < count; ++i)
    {
        out[i] = base + slot * step;
        slot = slot == 0 ? level.depth - 1 : slot - 1;
    }
}
