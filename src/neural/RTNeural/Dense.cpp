// Evaluates a fully connected layer one step at a time.
#include "Dense.h"

#include "LayerMath.h"

#include "../LayerSpec.h"

namespace RTNeural
{

template <typename T>
Dense<T>::Dense (const dirazozu2::LayerSpec& spec)
    : Layer<T> (spec.inputWidth, spec.outputWidth),
      kernel (spec.kernel.begin(), spec.kernel.end()),
      bias (spec.bias.begin(), spec.bias.end())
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
