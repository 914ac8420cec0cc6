// The error raised for a model document that cannot be evaluated, naming the layer and what is wrong with it.
#pragma once

#include <stdexcept>
#include <string>

namespace dirazozu2
{

class ModelDocumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace dirazozu2
