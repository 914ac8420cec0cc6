// The element-wise functions a model document may apply after a layer, shared by every evaluator of a document.
#pragma once

#include <cmath>

namespace dirazozu2
{

enum class ActivationFunction
{
    none,
    tanh,
    relu,
    sigmoid,
    softmax,
    elu
};

// Softmax is not element-wise; it is left unchanged here and applied by softmaxInPlace.
template <typename T>
T activateElement (ActivationFunction function, T x) noexcept
{
    switch (function)
    {
        case ActivationFunction::tanh:    return std::tanh (x);
        case ActivationFunction::relu:    return x > T (0) ? x : T (0);
        case ActivationFunction::sigmoid: return T (1) / (T (1) + std::exp (-x));
        case ActivationFunction::elu:     return x > T (0) ? x : std::exp (x) - T (1);
        case ActivationFunction::none:
        case ActivationFunction::softmax: break;
    }
    return x;
}

// The format defines softmax without subtracting the maximum, so a large input overflows to inf as it does in
// the reference engine; matching it matters more than guarding against it.
template <typename T>
void softmaxInPlace (T* values, int count, int stride) noexcept
{
    T sum = T (0);
    for (int k = 0; k < count; ++k)
    {
        values[k * stride] = std::exp (values[k * stride]);
        sum += values[k * stride];
    }
    for (int k = 0; k < count; ++k)
        values[k * stride] /= sum;
}

} // namespace dirazozu2
