// A fully connected layer: each output is its bias plus the weighted sum of all inputs.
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
class Dense final : public Layer<T>
{
public:
    explicit Dense (const dirazozu2::LayerDescription& description);

    void forward (const T* input, T* output) noexcept override;

private:
    std::vector<T> kernel; // [in][out]: one input's contributions to every output are adjacent
    std::vector<T> bias;
};

} // namespace RTNeural
