// Turns a checked model document into a chain of engine layers and prints the summary the format defines.
#include "JsonParser.h"

#include "Activation.h"
#include "Conv1D.h"
#include "Dense.h"
#include "GRULayer.h"
#include "LSTMLayer.h"

#include "../ModelDocument.h"

#include <iostream>

namespace RTNeural
{
namespace json_parser
{

namespace
{
// The summary's lines and their std::endl flushes are part of the format: tools read it as it is printed.
void printSummary (const dirazozu2::ModelDocument& document)
{
    std::cout << "# dimensions: " << document.getInputWidth() << std::endl;
    // Skipped layers are listed here too, although parseJson builds nothing for them, so the
    // summary can show more layers than the evaluated chain has.
    for (const auto& layer : document.getLayers())
    {
        std::cout << "Layer: " << layer.typeName << std::endl;
        std::cout << "  Dims: " << layer.outputWidth << std::endl;
        if (layer.activation != dirazozu2::ActivationFunction::none)
            std::cout << "  activation: " << layer.activationName << std::endl;
    }
}

// Maps a layer's kind to its engine class. The activation is not handled here; parseJson appends
// it as a separate layer.
template <typename T>
std::unique_ptr<Layer<T>> makeLayer (const dirazozu2::LayerDescription& description)
{
    switch (description.kind)
    {
        case dirazozu2::LayerKind::dense:  return std::make_unique<Dense<T>> (description);
        case dirazozu2::LayerKind::conv1d: return std::make_unique<Conv1D<T>> (description);
        case dirazozu2::LayerKind::gru:    return std::make_unique<GRULayer<T>> (description);
        case dirazozu2::LayerKind::lstm:   return std::make_unique<LSTMLayer<T>> (description);
        case dirazozu2::LayerKind::skipped: break;
    }
    // Reached for a skipped layer. parseJson filters those out beforehand, and Model::addLayer
    // throws on a null layer.
    return nullptr;
}
} // namespace

template <typename T>
std::unique_ptr<Model<T>> parseJson (const nlohmann::json& parent, const bool debug)
{
    // Reading the whole document comes first, so a malformed one throws before anything is printed
    // or built.
    const dirazozu2::ModelDocument document (parent);
    if (debug)
        printSummary (document);

    auto model = std::make_unique<Model<T>> (document.getInputWidth());
    for (const auto& description : document.getLayers())
    {
        // A skipped layer leaves no trace in the chain, so the next layer's input width must match
        // the output of the last layer added.
        if (description.kind == dirazozu2::LayerKind::skipped)
            continue;

        model->addLayer (makeLayer<T> (description));
        // The activation counts as a layer of its own: a dense layer with relu adds two to
        // getNumLayers(). Its width is the owner's output width, which satisfies the check in
        // addLayer.
        if (description.activation != dirazozu2::ActivationFunction::none)
            model->addLayer (std::make_unique<Activation<T>> (description.outputWidth, description.activation));
    }
    // The caller receives the model in the same state that a later reset() restores, so a rerun
    // from there repeats the first run.
    model->reset();
    return model;
}

template std::unique_ptr<Model<float>> parseJson<float> (const nlohmann::json&, const bool);

} // namespace json_parser
} // namespace RTNeural
