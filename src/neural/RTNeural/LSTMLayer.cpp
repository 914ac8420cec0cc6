// Evaluates a long short-term memory layer one step at a time.
#include "LSTMLayer.h"

#include "LayerMath.h"

#include "../LayerDescription.h"

#include <algorithm>
#include <cmath>

namespace RTNeural
{

namespace
{
// Advances a hidden vector and a cell vector by one step per forward() call and outputs a copy of
// the hidden one. Both matrix products accumulate into one buffer of four gate blocks, which the
// final loop turns into gates and new state. Hidden and cell carry over between calls until
// reset() clears them, while the gate buffer is rebuilt each step.
template <typename T>
T logistic (T x) noexcept
{
    return T (1) / (T (1) + std::exp (-x));
}
} // namespace

template <typename T>
LSTMLayer<T>::LSTMLayer (const dirazozu2::LayerDescription& description)
    : Layer<T> (description.inputWidth, description.outputWidth),
      kernel (description.kernel.begin(), description.kernel.end()),
      recurrentKernel (description.recurrentKernel.begin(), description.recurrentKernel.end()),
      bias (description.bias.begin(), description.bias.end()),
      hidden (static_cast<std::size_t> (description.outputWidth), T (0)),
      cell (static_cast<std::size_t> (description.outputWidth), T (0)),
      gates (static_cast<std::size_t> (4 * description.outputWidth))
{
}

template <typename T>
void LSTMLayer<T>::reset() noexcept
{
    std::fill (hidden.begin(), hidden.end(), T (0));
    std::fill (cell.begin(), cell.end(), T (0));
}

template <typename T>
void LSTMLayer<T>::forward (const T* input, T* output) noexcept
{
    const int width = this->out_size;
    detail::vectorTimesMatrix (input, this->in_size, kernel.data(), bias.data(), 4 * width, gates.data());
    // Adds the recurrent product on top of the input sums, so the bias enters only once. Each band
    // loads its partial sums, extends them and stores them back. A width of 3 gives 12 columns,
    // covered by a band of 8 and one of 4.
    detail::forEachColumnBand (0, 4 * width, [&] (auto band, int first) {
        constexpr int bandWidth = decltype (band)::value;
        T sums[bandWidth];
        for (int k = 0; k < bandWidth; ++k)
            sums[k] = gates[static_cast<std::size_t> (first + k)];
        // hidden still holds the previous step's output here; it must not change until every gate
        // sum is complete.
        detail::accumulateBand (sums, hidden.data(), width, recurrentKernel.data() + first, 4 * width);
        for (int k = 0; k < bandWidth; ++k)
            gates[static_cast<std::size_t> (first + k)] = sums[k];
    });

    for (int k = 0; k < width; ++k)
    {
        const T inputGate = logistic (gates[k]);
        const T forgetGate = logistic (gates[width + k]);
        const T candidate = std::tanh (gates[2 * width + k]);
        const T outputGate = logistic (gates[3 * width + k]);
        // The cell is updated first because the hidden value below reads the new one. With forget
        // gate 0.5, old cell 2, input gate 0.25 and candidate 0.8, the cell becomes 1 + 0.2 = 1.2.
        cell[k] = forgetGate * cell[k] + inputGate * candidate;
        hidden[k] = outputGate * std::tanh (cell[k]);
    }
    std::copy (hidden.begin(), hidden.end(), output);
}

template class LSTMLayer<float>;

} // namespace RTNeural
