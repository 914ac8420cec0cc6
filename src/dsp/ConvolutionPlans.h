// The layout a band's responses are cut for, with the transforms its head and levels run.
#pragma once

#include "ConvolutionLayout.h"
#include "PairedTransform.h"
#include "RealTransform.h"

#include <map>
#include <memory>

/** Immutable once made: every band prepared with one layout in the process can run the same plans, since executing
    an FFTW plan on new arrays is thread-safe and only making one needs the planner lock. */
class ConvolutionPlans
{
public:
    /** Plans every size the layout needs, each once. Allocates and takes the planner lock. */
    explicit ConvolutionPlans (const ConvolutionLayout& layout);

    const ConvolutionLayout& getLayout() const noexcept { return layout; }

    /** The transform of the newest 2 * headLength samples. */
    const RealTransform& head() const noexcept { return *headTransform; }
    /** The transform of a level's windows of two periods. */
    const RealTransform& level (int index) const noexcept { return *levelTransforms[(size_t) index]; }

    /** The same sizes for a pair of channels at once. */
    const PairedTransform& pairedHead() const noexcept { return *pairedHeadTransform; }
    const PairedTransform& pairedLevel (int index) const noexcept { return *pairedLevelTransforms[(size_t) index]; }

    /** The longest transform of the layout: what its work arrays must hold. */
    int getLargestTransformSize() const noexcept { return bySize.rbegin()->first; }

private:
    ConvolutionLayout layout;
    std::map<int, std::unique_ptr<RealTransform>> bySize;
    std::map<int, std::unique_ptr<PairedTransform>> pairedBySize;
    const RealTransform* headTransform = nullptr;
    std::vector<const RealTransform*> levelTransforms;
    const PairedTransform* pairedHeadTransform = nullptr;
    std::vector<const PairedTransform*> pairedLevelTransforms;
};
