// A causal, stride-1 one-dimensional convolution over time, with dilation and grouped channels.
#pragma once

#include "Layer.h"

#include <vector>

namespace dirazozu2
{
struct LayerDescription;
}

namespace RTNeural
{

template <typename T>
class Conv1D final : public Layer<T>
{
public:
    explicit Conv1D (const dirazozu2::LayerDescription& description);

    void forward (const T* input, T* output) noexcept override;
    void reset() noexcept override;

private:
    const int kernelSize;
    const int dilation;
    const int groups;
    std::vector<T> kernel; // [tap][input within group][out], tap 0 the oldest
    std::vector<T> bias;

    // The last (kernelSize - 1) * dilation + 1 input frames as a ring; frames before the first step are zero.
    const int historyLength;
    std::vector<T> history;
    int newestFrame = 0;
};

} // namespace RTNeural
