// Builds a model from a document in RTNeural's JSON format, spelled as the RTNeural library spells it.
#pragma once

#include "Model.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace RTNeural
{
namespace json_parser
{

// Throws dirazozu2::ModelDocumentError (a std::runtime_error) naming the layer index and the problem when the
// document is malformed. With debug on, prints the model summary to standard output once the document is read.
// Available for T = float.
template <typename T>
std::unique_ptr<Model<T>> parseJson (const nlohmann::json& parent, const bool debug = false);

} // namespace json_parser
} // namespace RTNeural
