// An element-wise function (or softmax) applied to its owner layer's output, as a layer of its own.
#pragma once

#include "Layer.h"

#include "../ActivationFunction.h"

namespace RTNeural
{

template <typename T>
class Activation final : public Layer<T>
{
public:
    Activation (int width, dirazozu2::ActivationFunction function);

    void forward (const T* input, T* output) noexcept override;

private:
    const dirazozu2::ActivationFunction function;
};

} // namespace RTNeural
