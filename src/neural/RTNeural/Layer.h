// The common face of one step of a neural network: a fixed-width input vector in, a fixed-width output out.
#pragma once

namespace RTNeural
{

template <typename T>
class Layer
{
public:
    Layer (int inputSize, int outputSize) : in_size (inputSize), out_size (outputSize) {}
    virtual ~Layer() = default;

    Layer (const Layer&) = delete;
    Layer& operator= (const Layer&) = delete;

    // Advances the layer's state by one time step; reads in_size values and writes out_size values, which must
    // not overlap. Never allocates.
    virtual void forward (const T* input, T* output) noexcept = 0;

    // Clears the layer's state as if no step had run; stateless layers have nothing to clear.
    virtual void reset() noexcept {}

    int getInSize() const noexcept { return in_size; }
    int getOutSize() const noexcept { return out_size; }

protected:
    const int in_size;
    const int out_size;
};

} // namespace RTNeural
