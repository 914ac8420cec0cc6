// Chains a model's layers for one time step and owns the values passed between them.
#include "Model.h"

#include <stdexcept>
#include <string>

namespace RTNeural
{

// Runs a chain of layers in the order they were added, where each layer reads the buffer that the
// previous one wrote. addLayer() checks that widths fit and creates the matching buffer, so layers
// and layerOutputs stay parallel by index.
template <typename T>
Model<T>::Model (int inputSize) : in_size (inputSize)
{
}

template <typename T>
void Model<T>::addLayer (std::unique_ptr<Layer<T>> layer)
{
    const int expectedWidth = layers.empty() ? in_size : layers.back()->getOutSize();
    if (layer == nullptr || layer->getInSize() != expectedWidth)
        throw std::invalid_argument ("model layer " + std::to_string (layers.size()) + " expects "
                                     + std::to_string (expectedWidth) + " inputs");

    // The width has to be read before the layer is moved into the chain, which leaves the pointer
    // null.
    layerOutputs.emplace_back (static_cast<std::size_t> (layer->getOutSize()), T (0));
    layers.push_back (std::move (layer));
}

template <typename T>
void Model<T>::reset() noexcept
{
    for (auto& layer : layers)
        layer->reset();
}

template <typename T>
T Model<T>::forward (const T* input) noexcept
{
    // The first layer reads the caller's input directly. With no layers at all, the return value
    // is simply input[0].
    const T* values = input;
    for (std::size_t k = 0; k < layers.size(); ++k)
    {
        layers[k]->forward (values, layerOutputs[k].data());
        values = layerOutputs[k].data();
    }
    return values[0];
}

// Null while the model has no layers. Otherwise it points into the last layer's buffer, which the
// next forward() overwrites and which holds zeros before the first; reset() leaves it unchanged.
template <typename T>
const T* Model<T>::getOutputs() const noexcept
{
    return layerOutputs.empty() ? nullptr : layerOutputs.back().data();
}

template <typename T>
int Model<T>::getOutSize() const noexcept
{
    return layers.empty() ? in_size : layers.back()->getOutSize();
}

template class Model<float>;

} // namespace RTNeural
