// One checked layer of a model document, with its weights kept in the document's own nesting order.
#pragma once

#include "ActivationFunction.h"

#include <string>
#include <vector>

namespace dirazozu2
{

enum class LayerKind
{
    dense,  // also "time-distributed-dense", which computes the same thing one step at a time
    conv1d,
    gru,
    lstm,
    skipped // a type the format skips together with its activation, e.g. the "unknown" written for Dropout
};

struct LayerDescription
{
    int index = 0;            // position in the document's "layers", counting skipped layers
    std::string typeName;     // as written in the document
    LayerKind kind = LayerKind::skipped;
    int inputWidth = 0;       // output width of the previous evaluated layer, or the model's input width
    int outputWidth = 0;      // last element of "shape"

    ActivationFunction activation = ActivationFunction::none;
    std::string activationName; // empty when no activation is applied

    int kernelSize = 1;
    int dilation = 1;
    int groups = 1;

    // dense: [in][out]; conv1d: [kernelSize][in / groups][out]; gru: [in][3 * out]; lstm: [in][4 * out]
    std::vector<float> kernel;
    // gru: [out][3 * out]; lstm: [out][4 * out]; empty otherwise
    std::vector<float> recurrentKernel;
    // dense, conv1d: [out]; gru: [2][3 * out] (input side, recurrent side); lstm: [4 * out]
    std::vector<float> bias;

    // A conv1d looks back only when it has more than one tap; the dilation alone spaces nothing.
    bool hasMemory() const noexcept
    {
        return kind == LayerKind::gru || kind == LayerKind::lstm
               || (kind == LayerKind::conv1d && kernelSize > 1);
    }
};

} // namespace dirazozu2
