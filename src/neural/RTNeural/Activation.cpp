// Applies an activation function to one step's values.
#include "Activation.h"

#include <algorithm>

namespace RTNeural
{

// Passes one step's vector through a single function that is fixed at construction. Input and
// output have the same width, so the constructor gives one number to both sides of the base class.
// Nothing is remembered between steps, so the base reset() is enough. The parser places an
// instance directly after the layer whose activation it applies.
template <typename T>
Activation<T>::Activation (int width, dirazozu2::ActivationFunction activationFunction)
    : Layer<T> (width, width), function (activationFunction)
{
}

template <typename T>
void Activation<T>::forward (const T* input, T* output) noexcept
{
    using dirazozu2::ActivationFunction;
    const int width = this->out_size;

    // One loop per function, so that each (relu above all) vectorises instead of branching per value.
    switch (function)
    {
        case ActivationFunction::relu:
            for (int k = 0; k < width; ++k)
                output[k] = dirazozu2::activateElement (ActivationFunction::relu, input[k]);
            break;
        case ActivationFunction::tanh:
            for (int k = 0; k < width; ++k)
                output[k] = dirazozu2::activateElement (ActivationFunction::tanh, input[k]);
            break;
        case ActivationFunction::sigmoid:
            for (int k = 0; k < width; ++k)
                output[k] = dirazozu2::activateElement (ActivationFunction::sigmoid, input[k]);
            break;
        case ActivationFunction::elu:
            for (int k = 0; k < width; ++k)
                output[k] = dirazozu2::activateElement (ActivationFunction::elu, input[k]);
            break;
        // Each softmax output depends on the whole vector, so no per-element loop can serve it.
        // The input is const, so the values are copied first and then normalised where they land.
        case ActivationFunction::softmax:
            std::copy (input, input + width, output);
            dirazozu2::softmaxInPlace (output, width, 1);
            break;
        case ActivationFunction::none:
            std::copy (input, input + width, output);
            break;
    }
}

template class Activation<float>;

} // namespace RTNeural
