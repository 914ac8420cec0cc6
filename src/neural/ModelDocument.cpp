// Reads and checks a neural model document layer by layer, turning every malformed part into a named error.
#include "ModelDocument.h"

#include <cmath>
#include <string>

namespace dirazozu2
{

namespace
{
using json = nlohmann::json;

// Widths are bounded by the data that must accompany them, except a convolution's reach back in time, which
// only two numbers decide; these limits keep a hostile document from asking for gigabytes.
constexpr long long maxWidth = 1 << 20;
constexpr long long maxConvolutionHistory = 1 << 20;

// Layer types the reference engine builds but this engine does not implement; skipping them would silently
// compute something else, so they are refused.
const char* const unsupportedTypes[] = { "prelu", "batchnorm", "conv2d", "batchnorm2d" };

struct Dimension
{
    long long size;
    const char* meaning;
};

class Where
{
public:
    Where (int layerIndex, std::string layerType) : index (layerIndex), type (std::move (layerType)) {}

    [[noreturn]] void fail (const std::string& problem) const
    {
        if (index < 0)
            throw ModelDocumentError ("model document: " + problem);
        throw ModelDocumentError ("layer " + std::to_string (index)
                                  + (type.empty() ? std::string() : " (\"" + type + "\")") + ": " + problem);
    }

private:
    int index;
    std::string type;
};

std::string quoted (const char* key) { return std::string ("\"") + key + "\""; }

std::string entries (std::size_t count) { return std::to_string (count) + (count == 1 ? " entry" : " entries"); }

const json& requireKey (const json& object, const char* key, const Where& where)
{
    const auto found = object.find (key);
    if (found == object.end())
        where.fail ("missing key " + quoted (key));
    return *found;
}

const json& requireArray (const json& value, const std::string& name, const Where& where)
{
    if (! value.is_array())
        where.fail (name + " is " + value.type_name() + ", expected an array");
    return value;
}

long long readWholeNumber (const json& value, const std::string& name, long long minimum, long long maximum,
                           const Where& where)
{
    if (! value.is_number())
        where.fail (name + " is " + value.type_name() + ", expected a whole number");

    const double number = value.get<double>();
    if (std::floor (number) != number)
        where.fail (name + " is " + value.dump() + ", expected a whole number");
    if (number < double (minimum) || number > double (maximum))
        where.fail (name + " is " + value.dump() + ", expected " + std::to_string (minimum) + " to "
                    + std::to_string (maximum));
    return static_cast<long long> (number);
}

// "kernel_size" and "dilation" may be written [n] or n; the last element of an array counts, as for "shape".
long long readLastNumber (const json& value, const std::string& name, long long minimum, long long maximum,
                          const Where& where)
{
    if (value.is_array())
    {
        if (value.empty())
            where.fail (name + " is an empty array");
        return readWholeNumber (value.back(), name + " (last element)", minimum, maximum, where);
    }
    return readWholeNumber (value, name, minimum, maximum, where);
}

void readNested (const json& value, const Dimension* dimensions, int dimensionCount, const std::string& path,
                 std::vector<float>& destination, const Where& where)
{
    if (dimensionCount == 0)
    {
        if (! value.is_number())
            where.fail (path + " is " + value.type_name() + ", expected a number");
        destination.push_back (static_cast<float> (value.get<double>()));
        return;
    }

    if (! value.is_array())
        where.fail (path + " is " + value.type_name() + ", expected an array of " + dimensions[0].meaning);
    if (static_cast<long long> (value.size()) != dimensions[0].size)
        where.fail (path + " has " + entries (value.size()) + ", expected "
                    + std::to_string (dimensions[0].size) + " (" + dimensions[0].meaning + ")");

    for (std::size_t k = 0; k < value.size(); ++k)
        readNested (value[k], dimensions + 1, dimensionCount - 1, path + "[" + std::to_string (k) + "]",
                    destination, where);
}

std::vector<float> readWeights (const json& weights, std::size_t position, std::initializer_list<Dimension> shape,
                                const Where& where)
{
    std::vector<float> values;
    long long total = 1;
    for (const auto& dimension : shape)
        total *= dimension.size;
    values.reserve (static_cast<std::size_t> (total));
    readNested (weights[position], shape.begin(), static_cast<int> (shape.size()),
                "\"weights\"[" + std::to_string (position) + "]", values, where);
    return values;
}

void requireWeightCount (const json& weights, std::size_t minimum, std::size_t maximum, const char* expected,
                         const Where& where)
{
    if (weights.size() < minimum || weights.size() > maximum)
        where.fail ("\"weights\" has " + entries (weights.size()) + ", expected " + expected);
}

ActivationFunction readActivation (const json& layer, std::string& name, const Where& where)
{
    const auto found = layer.find ("activation");
    if (found == layer.end())
        return ActivationFunction::none;
    if (! found->is_string())
        where.fail ("\"activation\" is " + std::string (found->type_name()) + ", expected a string");

    name = found->get<std::string>();
    if (name.empty())
        return ActivationFunction::none;
    if (name == "tanh")    return ActivationFunction::tanh;
    if (name == "relu")    return ActivationFunction::relu;
    if (name == "sigmoid") return ActivationFunction::sigmoid;
    if (name == "softmax") return ActivationFunction::softmax;
    if (name == "elu")     return ActivationFunction::elu;
    where.fail ("unknown activation \"" + name + "\"");
}

LayerKind kindOf (const std::string& type, const Where& where)
{
    if (type == "dense" || type == "time-distributed-dense")
        return LayerKind::dense;
    if (type == "conv1d")
        return LayerKind::conv1d;
    if (type == "gru")
        return LayerKind::gru;
    if (type == "lstm")
        return LayerKind::lstm;
    for (const char* unsupported : unsupportedTypes)
        if (type == unsupported)
            where.fail ("layer type \"" + type + "\" is not implemented by this engine");
    return LayerKind::skipped;
}

void readDense (const json& weights, LayerDescription& read, const Where& where)
{
    requireWeightCount (weights, 1, 2, "1 or 2 (kernel, optional bias)", where);
    read.kernel = readWeights (weights, 0, { { read.inputWidth, "inputs" }, { read.outputWidth, "outputs" } }, where);
    read.bias = weights.size() > 1 ? readWeights (weights, 1, { { read.outputWidth, "outputs" } }, where)
                                   : std::vector<float> (static_cast<std::size_t> (read.outputWidth), 0.0f);
}

void readConv1d (const json& layer, const json& weights, LayerDescription& read, const Where& where)
{
    read.kernelSize = static_cast<int> (readLastNumber (requireKey (layer, "kernel_size", where), "\"kernel_size\"", 1,
                                                        maxConvolutionHistory, where));
    read.dilation = static_cast<int> (readLastNumber (requireKey (layer, "dilation", where), "\"dilation\"", 1,
                                                      maxConvolutionHistory, where));
    const auto groups = layer.find ("groups");
    if (groups != layer.end())
        read.groups = static_cast<int> (readLastNumber (*groups, "\"groups\"", 1, maxWidth, where));

    if (static_cast<long long> (read.kernelSize - 1) * read.dilation + 1 > maxConvolutionHistory)
        where.fail ("kernel size " + std::to_string (read.kernelSize) + " with dilation "
                    + std::to_string (read.dilation) + " reaches back more than "
                    + std::to_string (maxConvolutionHistory) + " steps");
    if (read.inputWidth % read.groups != 0)
        where.fail ("groups " + std::to_string (read.groups) + " does not divide the input width "
                    + std::to_string (read.inputWidth));
    if (read.outputWidth % read.groups != 0)
        where.fail ("groups " + std::to_string (read.groups) + " does not divide the output width "
                    + std::to_string (read.outputWidth));

    requireWeightCount (weights, 2, 2, "2 (kernel, bias)", where);
    read.kernel = readWeights (weights, 0,
                               { { read.kernelSize, "taps" },
                                 { read.inputWidth / read.groups, "inputs per group" },
                                 { read.outputWidth, "outputs" } },
                               where);
    read.bias = readWeights (weights, 1, { { read.outputWidth, "outputs" } }, where);
}

void readRecurrent (const json& weights, int gateCount, LayerDescription& read, const Where& where)
{
    const long long gateWidth = static_cast<long long> (gateCount) * read.outputWidth;
    requireWeightCount (weights, 3, 3, "3 (kernel, recurrent kernel, bias)", where);
    read.kernel = readWeights (weights, 0, { { read.inputWidth, "inputs" }, { gateWidth, "gate outputs" } }, where);
    read.recurrentKernel = readWeights (weights, 1, { { read.outputWidth, "state values" },
                                                      { gateWidth, "gate outputs" } },
                                        where);

    if (read.kind == LayerKind::gru)
    {
        if (weights[2].is_array() && ! weights[2].empty() && weights[2][0].is_number())
            where.fail ("\"weights\"[2] is a flat bias (reset_after = false), which is not supported; expected "
                        "[2][" + std::to_string (gateWidth) + "]");
        read.bias = readWeights (weights, 2, { { 2, "bias rows (input side, recurrent side)" },
                                               { gateWidth, "gate outputs" } },
                                 where);
    }
    else
    {
        read.bias = readWeights (weights, 2, { { gateWidth, "gate outputs" } }, where);
    }
}

int readInputWidth (const json& document)
{
    const Where where (-1, {});
    const auto& inShape = requireArray (requireKey (document, "in_shape", where), "\"in_shape\"", where);
    if (inShape.empty())
        where.fail ("\"in_shape\" is an empty array");

    // A four-element in_shape describes 2-D input, flattened into one vector per step.
    if (inShape.size() == 4)
    {
        const auto rows = readWholeNumber (inShape[2], "\"in_shape\"[2]", 1, maxWidth, where);
        const auto columns = readWholeNumber (inShape[3], "\"in_shape\"[3]", 1, maxWidth, where);
        if (rows * columns > maxWidth)
            where.fail ("\"in_shape\" describes " + std::to_string (rows * columns) + " inputs, more than "
                        + std::to_string (maxWidth));
        return static_cast<int> (rows * columns);
    }
    return static_cast<int> (readWholeNumber (inShape.back(), "\"in_shape\" (last element)", 1, maxWidth, where));
}

} // namespace

ModelDocument::ModelDocument (const nlohmann::json& document)
{
    const Where documentWhere (-1, {});
    if (! document.is_object())
        documentWhere.fail ("is " + std::string (document.type_name()) + ", expected an object");

    inputWidth = readInputWidth (document);
    const auto& layerList = requireArray (requireKey (document, "layers", documentWhere), "\"layers\"",
                                          documentWhere);

    int previousWidth = inputWidth;
    bool anyEvaluated = false;
    for (std::size_t index = 0; index < layerList.size(); ++index)
    {
        const auto& layer = layerList[index];
        const int layerIndex = static_cast<int> (index);
        if (! layer.is_object())
            Where (layerIndex, {}).fail ("is " + std::string (layer.type_name()) + ", expected an object");

        const auto& type = requireKey (layer, "type", Where (layerIndex, {}));
        if (! type.is_string())
            Where (layerIndex, {}).fail ("\"type\" is " + std::string (type.type_name()) + ", expected a string");

        LayerDescription description;
        description.index = layerIndex;
        description.typeName = type.get<std::string>();
        const Where where (layerIndex, description.typeName);

        description.kind = kindOf (description.typeName, where);
        const auto& shape = requireArray (requireKey (layer, "shape", where), "\"shape\"", where);
        if (shape.empty())
            where.fail ("\"shape\" is an empty array");
        description.outputWidth =
            static_cast<int> (readWholeNumber (shape.back(), "\"shape\" (last element)", 1, maxWidth, where));
        const auto& weights = requireArray (requireKey (layer, "weights", where), "\"weights\"", where);

        if (description.kind != LayerKind::skipped)
        {
            description.inputWidth = previousWidth;
            switch (description.kind)
            {
                case LayerKind::dense:
                    description.activation = readActivation (layer, description.activationName, where);
                    readDense (weights, description, where);
                    break;
                case LayerKind::conv1d:
                    description.activation = readActivation (layer, description.activationName, where);
                    readConv1d (layer, weights, description, where);
                    break;
                case LayerKind::gru:
                    readRecurrent (weights, 3, description, where);
                    break;
                case LayerKind::lstm:
                    readRecurrent (weights, 4, description, where);
                    break;
                case LayerKind::skipped:
                    break;
            }
            previousWidth = description.outputWidth;
            anyEvaluated = true;
        }
        layers.push_back (std::move (description));
    }

    if (! anyEvaluated)
        documentWhere.fail ("no layer that computes anything, so the model has no output");
}

bool ModelDocument::hasMemory() const noexcept
{
    for (const auto& layer : layers)
        if (layer.hasMemory())
            return true;
    return false;
}

} // namespace dirazozu2
