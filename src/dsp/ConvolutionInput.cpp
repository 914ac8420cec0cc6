// The band's input history, its level clock and the spectra of its newest windows.
#include "ConvolutionInput.h"

#include <algorithm>
#include <cstring>
#include <map>

void ConvolutionInput::prepare (const ConvolutionLayout& newLayout, int channels)
{
    // Plans are kept for sizes already planned: making them takes the process-wide planner lock.
    std::map<int, std::shared_ptr<RealTransform>> plans;
    for (auto& level : levels)
        plans[level.transform->getSize()] = level.transform;

    layout = newLayout;
    numChannels = channels;
    levels.clear();

    auto widestBins = 1;
    historyKept = layout.headLength;

    for (const auto& level : layout.levels)
    {
        LevelSpectra spectra;
        const auto size = 2 * level.blockSize;
        auto& plan = plans[size];
        if (plan == nullptr)
            plan = std::make_shared<RealTransform> (size);

        spectra.transform = plan;
        spectra.stride = AlignedFloats::padded (plan->getNumBins());
        spectra.depth = level.historyDepth();
        spectra.real.allocate ((size_t) (spectra.stride * spectra.depth * numChannels));
        spectra.imaginary.allocate ((size_t) (spectra.stride * spectra.depth * numChannels));
        levels.push_back (std::move (spectra));

        widestBins = std::max (widestBins, plan->getNumBins());
        // Remaking the spectra reaches back depth windows of two periods from a clock up to one period past the
        // newest: (depth + 2) periods.
        historyKept = std::max (historyKept, (level.historyDepth() + 2) * level.blockSize);
    }

    historyKept = AlignedFloats::padded (historyKept);
    const auto capacity = 3 * historyKept + AlignedFloats::padded (layout.headLength);

    histories.clear();
    for (int c = 0; c < numChannels; ++c)
        histories.emplace_back ((size_t) capacity);

    const auto largest = layout.largestBlock();
    window.allocate ((size_t) (2 * largest));
    productStride = AlignedFloats::padded (widestBins);
    product.allocate ((size_t) (2 * productStride));
    output.allocate ((size_t) (2 * largest));

    reset();
}

void ConvolutionInput::reset() noexcept
{
    for (auto& history : histories)
        history.clear();

    for (auto& level : levels)
    {
        level.real.clear();
        level.imaginary.clear();
        level.newest = 0;
    }

    writeIndex = historyKept; // silence before the first sample
    clock = 0;
    spectraCurrent = true;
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

    return due;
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
    const auto size = level.transform->getSize();
    // How far back from the newest sample the window ends; before the first sample the history holds silence.
    const auto endIndex = writeIndex - (int) (clock - windowEnd);

    for (int c = 0; c < numChannels; ++c)
    {
        // Copied out so that the transform always runs on arrays aligned as it was planned.
        std::memcpy (window.get(), histories[(size_t) c].get() + endIndex - size, (size_t) size * sizeof (float));
        const auto offset = (slot * numChannels + c) * level.stride;
        level.transform->forward (window.get(), level.real.get() + offset, level.imaginary.get() + offset);
    }
}

const float* ConvolutionInput::spectrumReal (int l, int channel, int age) const noexcept
{
    const auto& level = levels[(size_t) l];
    const auto slot = ((level.newest - age) % level.depth + level.depth) % level.depth;
    return level.real.get() + (slot * numChannels + channel) * level.stride;
}

const float* ConvolutionInput::spectrumImaginary (int l, int channel, int age) const noexcept
{
    const auto& level = levels[(size_t) l];
    const auto slot = ((level.newest - age) % level.depth + level.depth) % level.depth;
    return level.imaginary.get() + (slot * numChannels + channel) * level.stride;
}
