// Evaluates a fully connected layer one step at a time.
#include "Dense.h"

#include "LayerMath.h"

#include "../LayerDescription.h"

namespace RTNeural
{

template <typename T>
Dense<T>::Dense (const dirazozu2::LayerDescription& description)
    : Layer<T> (description.inputWidth, description.outputWidth),
      kernel (description.kernel.begin(), description.kernel.end()),
      bias (description.bias.begin(), description.bias.end())
{
}

template <typename T>
void Dense<T>::forward (const T* input, T* output) noexcept
{
    // Input-major accumulation keeps the inner loop contiguous and adds terms in the same order as the block
    // evaluator, so both give the same sums.
    detail::vectorTimesMatrix (input, this->in_size, kernel.data(), bias.data(), this->out_size, output);
}

template class Dense<float>;

} // namespace RTNeural
