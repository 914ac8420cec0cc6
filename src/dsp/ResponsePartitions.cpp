// The head stored reversed for direct convolution, the partitions as split spectra for vectorised products.
#include "ResponsePartitions.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// Turns a response into what the convolution reads: reversed head taps, the head's spectrum and,
// level by level, the spectra of its later partitions. Both constructors begin with allocate,
// which sizes all of it from the plans' layout; this one then fills it from samples, while the
// other leaves it as room for makeBlend. Blending writes into that room without allocating, so the
// target and both sources have to come from the same layout.
ResponsePartitions::ResponsePartitions (const std::vector<float>& response, const ConvolutionPlans& plans)
{
    const auto& layout = plans.getLayout();
    const auto length = (int) response.size();
    allocate (plans, length);

    // Stored reversed and padded at the front to the layout's head length, so that heads of responses of any
    // length line up tap for tap and can be blended.
    for (int k = 0; k < std::min (length, layout.headLength); ++k)
        head[(size_t) (layout.headLength - 1 - k)] = response[(size_t) k];

    AlignedFloats segment, bins;

    // The transforms give interleaved bins; stored split, the products with the input's spectra vectorise.
    const auto transformPart = [&] (const RealTransform& transform, int start, int partLength, float* real, float* imaginary)
    {
        // Only the part's samples are written below, so the code relies on allocate giving zeroed
        // floats: anything left from the previous part would enter this spectrum.
        segment.allocate ((size_t) transform.getSize());
        bins.allocate ((size_t) (2 * transform.getNumBins()));
        // The inverse transform is unnormalised; dividing by its size here, once, spares the
        // products that step.
        const auto scale = 1.0f / (float) transform.getSize();

        // Stops at the response's end; a part starting beyond it gets a silent spectrum.
        for (int i = start; i < std::min (length, start + partLength); ++i)
            segment.get()[i - start] = response[(size_t) i] * scale;

        transform.forward (segment.get(), bins.get());

        for (int k = 0; k < transform.getNumBins(); ++k)
        {
            real[k] = bins.get()[2 * k];
            imaginary[k] = bins.get()[2 * k + 1];
        }
    };

    // Cut from the response in its original order, unlike the reversed taps in head.
    transformPart (plans.head(), 0, layout.headLength, headReal.get(), headImaginary.get());

    for (size_t l = 0; l < layout.levels.size(); ++l)
    {
        const auto& level = layout.levels[l];
        auto& partitions = levels[l];

        for (int p = 0; p < partitions.count; ++p)
            transformPart (plans.level ((int) l), level.offset + p * level.blockSize, level.blockSize,
                           partitions.real.get() + p * partitions.stride, partitions.imaginary.get() + p * partitions.stride);
    }
}

ResponsePartitions::ResponsePartitions (const ConvolutionPlans& plans)
{
    // The largest length makes the clamp in allocate settle on each level's full number of
    // partitions.
    allocate (plans, std::numeric_limits<int>::max());
}

void ResponsePartitions::allocate (const ConvolutionPlans& plans, int length)
{
    const auto& layout = plans.getLayout();
    head.assign ((size_t) layout.headLength, 0.0f);
    headReal.allocate ((size_t) plans.head().getNumBins());
    headImaginary.allocate ((size_t) plans.head().getNumBins());
    levels.clear();

    for (size_t l = 0; l < layout.levels.size(); ++l)
    {
        // The count rounds up to include a partly filled last partition: length 1000, offset 128
        // and blocks of 256 give 1127 / 256 = 4. A response ending before the offset gives 0.
        const auto& level = layout.levels[l];
        LevelPartitions partitions;
        partitions.stride = AlignedFloats::padded (plans.level ((int) l).getNumBins());
        // Partitions past the end of the response would only ever multiply by zero.
        partitions.count = (int) std::clamp (((std::int64_t) length - level.offset + level.blockSize - 1) / level.blockSize,
                                             (std::int64_t) 0, (std::int64_t) level.partitions);
        partitions.used = partitions.count;
        partitions.real.allocate ((size_t) (partitions.count * partitions.stride));
        partitions.imaginary.allocate ((size_t) (partitions.count * partitions.stride));
        levels.push_back (std::move (partitions));
    }
}

void ResponsePartitions::makeBlend (const ResponsePartitions& a, float weightA, const ResponsePartitions* b, float weightB) noexcept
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
        // With counts of 4 and 2, partitions 0 to 3 are written, the last two from a alone. Later
        // ones keep an earlier blend's values, so readers must stop at used.
        const auto used = std::max (first.count, second != nullptr ? second->count : 0);
        const auto floats = (size_t) (used * blend.stride);

        const auto mix = [&] (float* out, const float* x, int xCount, const float* y, int yCount)
        {
            for (size_t i = 0; i < floats; ++i)
            {
                // Each source holds only its own count of partitions, so this index guards against
                // reading past its end: at stride 80, float 165 lies in partition 2, which a
                // source with two partitions lacks.
                const auto p = (int) (i / (size_t) blend.stride);
                out[i] = (p < xCount ? weightA * x[i] : 0.0f) + (y != nullptr && p < yCount ? weightB * y[i] : 0.0f);
            }
        };

        mix (blend.real.get(), first.real.get(), first.count, second != nullptr ? second->real.get() : nullptr,
             second != nullptr ? second->count : 0);
        mix (blend.imaginary.get(), first.imaginary.get(), first.count, second != nullptr ? second->imaginary.get() : nullptr,
             second != nullptr ? second->count : 0);
        // count stays at the room's capacity, so a later blend can use more partitions again.
        blend.used = used;
    }
}
