// The layout a band's responses are cut for, with the transforms its head and levels run.
#pragma once

#include "ConvolutionLayout.h"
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

private:
    ConvolutionLayout layout;
    std::map<int, std::unique_ptr<RealTransform>> bySize;
    const RealTransform* headTransform = nullptr;
    std::vector<const RealTransform*> levelTransforms;
};
