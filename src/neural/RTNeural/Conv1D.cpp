// Evaluates a causal dilated grouped convolution one step at a time, keeping the input frames it still needs.
#include "Conv1D.h"

#include "LayerMath.h"

#include "../LayerDescription.h"

#include <algorithm>

namespace RTNeural
{

// Convolves a stream that arrives one frame per call. Each forward() stores the new frame in a
// ring, then starts every output from its bias and adds the weighted taps, reading older frames
// back from the ring. The ring is just long enough to reach the oldest tap: kernelSize 3 with
// dilation 4 needs 2 * 4 + 1 = 9 frames. Its size is read from historyLength, so that member must
// stay declared before history.
template <typename T>
Conv1D<T>::Conv1D (const dirazozu2::LayerDescription& description)
    : Layer<T> (description.inputWidth, description.outputWidth),
      kernelSize (description.kernelSize),
      dilation (description.dilation),
      groups (description.groups),
      kernel (description.kernel.begin(), description.kernel.end()),
      bias (description.bias.begin(), description.bias.end()),
      historyLength ((description.kernelSize - 1) * description.dilation + 1),
      history (static_cast<std::size_t> (historyLength) * static_cast<std::size_t> (description.inputWidth), T (0))
{
}

template <typename T>
void Conv1D<T>::reset() noexcept
{
    std::fill (history.begin(), history.end(), T (0));
    // Any start position would do, because every frame is now zero.
    newestFrame = 0;
}

template <typename T>
void Conv1D<T>::forward (const T* input, T* output) noexcept
{
    const int inputs = this->in_size;
    const int outputs = this->out_size;
    const int inputsPerGroup = inputs / groups;
    const int outputsPerGroup = outputs / groups;

    // Advancing before the write makes newestFrame the current frame for the taps below. The slot
    // it overwrites is the oldest, which no tap reaches any more.
    newestFrame = newestFrame + 1 == historyLength ? 0 : newestFrame + 1;
    std::copy (input, input + inputs, history.begin() + static_cast<std::ptrdiff_t> (newestFrame) * inputs);

    for (int group = 0; group < groups; ++group)
    {
        const int firstOutput = group * outputsPerGroup;
        detail::forEachColumnBand (firstOutput, firstOutput + outputsPerGroup, [&] (auto band, int first) {
            constexpr int width = decltype (band)::value;
            T sums[width];
            for (int k = 0; k < width; ++k)
                sums[k] = bias[static_cast<std::size_t> (first + k)];

            for (int tap = 0; tap < kernelSize; ++tap)
            {
                // The furthest reach back is historyLength - 1, so adding the length once is
                // enough to wrap. With kernelSize 3, dilation 4 and newestFrame 2, the taps give
                // -6, -2 and 2, which become frames 3, 7 and 2.
                int frame = newestFrame - (kernelSize - 1 - tap) * dilation;
                if (frame < 0)
                    frame += historyLength;
                const T* x = history.data() + static_cast<std::ptrdiff_t> (frame) * inputs + group * inputsPerGroup;
                // Kernel rows count inputs within a group but span the outputs of all groups, so
                // the absolute column in first is what selects this group's weights.
                const T* tapKernel = kernel.data() + static_cast<std::ptrdiff_t> (tap) * inputsPerGroup * outputs;
                detail::accumulateBand (sums, x, inputsPerGroup, tapKernel + first, outputs);
            }

            for (int k = 0; k < width; ++k)
                output[first + k] = sums[k];
        });
    }
}

template class Conv1D<float>;

} // namespace RTNeural
