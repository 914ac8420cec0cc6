// One plan per transform size: the head's and level 0's windows are the same size and share theirs.
#include "ConvolutionPlans.h"

ConvolutionPlans::ConvolutionPlans (const ConvolutionLayout& layoutToPlan) : layout (layoutToPlan)
{
    const auto planFor = [] (auto& plans, int size)
    {
        auto& plan = plans[size];
        if (plan == nullptr)
            plan = std::make_unique<typename std::decay_t<decltype (plan)>::element_type> (size);
        return plan.get();
    };

    headTransform = planFor (bySize, 2 * layout.headLength);
    pairedHeadTransform = planFor (pairedBySize, 2 * layout.headLength);

    for (const auto& level : layout.levels)
    {
        levelTransforms.push_back (planFor (bySize, 2 * level.blockSize));
        pairedLevelTransforms.push_back (planFor (pairedBySize, 2 * level.blockSize));
    }
}
