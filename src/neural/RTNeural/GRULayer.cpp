// Evaluates a gated recurrent unit one step at a time.
#include "GRULayer.h"

#include "LayerMath.h"

#include "../LayerDescription.h"

#include <algorithm>
#include <cmath>

namespace RTNeural
{

namespace
{
// Advances a gated recurrent state by one step per forward() call and outputs a copy of it. The
// input and the previous state are each multiplied by their own kernel into separate gate buffers,
// because the reset gate scales only the recurrent part of the candidate. The bias array holds the
// input biases in its first 3 * width values and the recurrent ones in the rest.
template <typename T>
T logistic (T x) noexcept
{
    return T (1) / (T (1) + std::exp (-x));
}
} // namespace

template <typename T>
GRULayer<T>::GRULayer (const dirazozu2::LayerDescription& description)
    : Layer<T> (description.inputWidth, description.outputWidth),
      kernel (description.kernel.begin(), description.kernel.end()),
      recurrentKernel (description.recurrentKernel.begin(), description.recurrentKernel.end()),
      inputBias (description.bias.begin(), description.bias.begin() + 3 * description.outputWidth),
      recurrentBias (description.bias.begin() + 3 * description.outputWidth, description.bias.end()),
      state (static_cast<std::size_t> (description.outputWidth), T (0)),
      inputGates (static_cast<std::size_t> (3 * description.outputWidth)),
      recurrentGates (static_cast<std::size_t> (3 * description.outputWidth))
{
}

template <typename T>
void GRULayer<T>::reset() noexcept
{
    std::fill (state.begin(), state.end(), T (0));
}

template <typename T>
void GRULayer<T>::forward (const T* input, T* output) noexcept
{
    const int width = this->out_size;
    detail::vectorTimesMatrix (input, this->in_size, kernel.data(), inputBias.data(), 3 * width, inputGates.data());
    // All recurrent sums are taken from the old state here, which lets the loop below overwrite
    // state in place.
    detail::vectorTimesMatrix (state.data(), width, recurrentKernel.data(), recurrentBias.data(), 3 * width,
                               recurrentGates.data());

    for (int k = 0; k < width; ++k)
    {
        const T z = logistic (inputGates[k] + recurrentGates[k]);
        const T r = logistic (inputGates[width + k] + recurrentGates[width + k]);
        // r scales the recurrent bias along with the product, since both are already summed in
        // recurrentGates.
        const T n = std::tanh (inputGates[2 * width + k] + r * recurrentGates[2 * width + k]);
        // A z near 1 keeps the old state. With z = 0.75, n = 0.8 and an old value of 0.4, the
        // result is 0.2 + 0.3 = 0.5.
        state[k] = (T (1) - z) * n + z * state[k];
    }
    std::copy (state.begin(), state.end(), output);
}

template class GRULayer<float>;

} // namespace RTNeural
