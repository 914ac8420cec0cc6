// A gated recurrent unit (Keras GRU with the reset gate applied after the recurrent product).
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
class GRULayer final : public Layer<T>
{
public:
    explicit GRULayer (const dirazozu2::LayerDescription& description);

    void forward (const T* input, T* output) noexcept override;
    void reset() noexcept override;

private:
    // Gate columns in blocks of the state width, in the order update (z), reset (r), candidate (n).
    std::vector<T> kernel;          // [in][3 * state]
    std::vector<T> recurrentKernel; // [state][3 * state]
    std::vector<T> inputBias;       // [3 * state]
    std::vector<T> recurrentBias;   // [3 * state]

    std::vector<T> state;
    std::vector<T> inputGates;      // x W + input bias, for this step
    std::vector<T> recurrentGates;  // h U + recurrent bias, for this step
};

} // namespace RTNeural
