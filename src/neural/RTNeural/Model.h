// A neural network evaluated one time step at a time: layers chained first to last, each with its own state.
#pragma once

#include "Layer.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace RTNeural
{

template <typename T>
class Model
{
public:
    explicit Model (int inputSize);

    // Every buffer forward() needs is sized here, so that forward() never allocates.
    // Throws std::invalid_argument if the layer's input width is not the previous layer's output width.
    void addLayer (std::unique_ptr<Layer<T>> layer);

    void reset() noexcept;

    // Reads getInSize() values, advances every layer one step and returns element 0 of the last layer's output.
    T forward (const T* input) noexcept;

    const T* getOutputs() const noexcept;
    int getInSize() const noexcept { return in_size; }
    int getOutSize() const noexcept;
    std::size_t getNumLayers() const noexcept { return layers.size(); }

private:
    const int in_size;
    std::vector<std::unique_ptr<Layer<T>>> layers;
    std::vector<std::vector<T>> layerOutputs;
};

} // namespace RTNeural
