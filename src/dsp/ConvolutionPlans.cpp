// One plan per transform size: the head's and level 0's windows are the same size and share theirs.
#include "ConvolutionPlans.h"

ConvolutionPlans::ConvolutionPlans (const ConvolutionLayout& layoutToPlan) : layout (layoutToPlan)
{
    const auto planFor = [this] (int size) -> const RealTransform*
    {
        auto& plan = bySize[size];
        if (plan == nullptr)
            plan = std::make_unique<RealTransform> (size);
        return plan.get();
    };

    headTransform = planFor (2 * layout.headLength);

    for (const auto& level : layout.levels)
        levelTransforms.push_back (planFor (2 * level.blockSize));
}
