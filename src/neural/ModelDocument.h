// Reads a neural model document (RTNeural's JSON format) into checked layer descriptions, or says why it cannot.
#pragma once

#include "LayerDescription.h"
#include "ModelDocumentError.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace dirazozu2
{

// The one reader of model documents: the per-sample engine and the block evaluator both build from it, so a
// document means the same to both and is rejected by both for the same reason.
class ModelDocument
{
public:
    // Throws ModelDocumentError naming the layer index and the problem for anything the format does not allow,
    // including weights whose sizes disagree with the layer widths.
    explicit ModelDocument (const nlohmann::json& document);

    int getInputWidth() const noexcept { return inputWidth; }

    // Every entry of "layers" in order, skipped ones included.
    const std::vector<LayerDescription>& getLayers() const noexcept { return layers; }

    bool hasMemory() const noexcept;

private:
    int inputWidth = 0;
    std::vector<LayerDescription> layers;
};

} // namespace dirazozu2
