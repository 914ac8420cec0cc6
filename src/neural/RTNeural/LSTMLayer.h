// A long short-term memory layer (Keras LSTM: no peepholes, no projection).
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
class LSTMLayer final : public Layer<T>
{
public:
    explicit LSTMLayer (const dirazozu2::LayerDescription& description);

    void forward (const T* input, T* output) noexcept override;
    void reset() noexcept override;

private:
    // Gate columns in blocks of the state width, in the order input (i), forget (f), cell (c), output (o).
    std::vector<T> kernel;          // [in][4 * state]
    std::vector<T> recurrentKernel; // [state][4 * state]
    std::vector<T> bias;            // [4 * state]

    std::vector<T> hidden;
    std::vector<T> cell;
    std::vector<T> gates;           // pre-activation sums for this step
};

} // namespace RTNeural
