// Checks that every malformed model document is refused with an error naming the layer and the problem.
#include <MemorylessNetwork.h>
#include <ModelDocumentError.h>
#include <RTNeural/RTNeural.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using nlohmann::json;

// Breaks a well-formed model document in one way per table row and hands the result to two
// consumers: RTNeural's JSON parser and the MemorylessNetwork check. The fixture builds a fresh
// document for each test, applies the row's edit through a reference, and matches the thrown
// message against the row's fragments. Both consumers are held to the same fragments, so their
// wording has to agree. A separate test confirms that the unbroken document parses, which is what
// lets a refusal be blamed on the edit.
json zeros (int rows, int columns) { return json (rows, json (columns, 0.5)); }
// Both overloads fill with 0.5, not 0. The checks exercised here look at sizes and JSON types, so
// any number would serve as the value.
json zeros (int size) { return json (size, 0.5); }

// A valid document with one layer of each kind; each case breaks one thing in it.
json validDocument()
{
    // The widths chain from layer to layer: 2 in, then 3, 6, 6, 2, 2 and 1 out. Kernels have a row
    // per input and a column per output. The convolution has 3 groups over 3 inputs, so each of
    // its two taps has 3 / 3 = 1 row. The GRU's arrays are 3 * 2 = 6 wide and the LSTM's 4 * 2 = 8
    // wide. Changing one width means changing its own weights and the next layer's kernel rows.
    return {
        { "in_shape", { nullptr, nullptr, 2 } },
        { "layers",
          { { { "type", "dense" }, { "activation", "tanh" }, { "shape", { nullptr, nullptr, 3 } },
              { "weights", { zeros (2, 3), zeros (3) } } },
            { { "type", "conv1d" }, { "activation", "relu" }, { "shape", { nullptr, nullptr, 6 } },
              { "kernel_size", { 2 } }, { "dilation", { 1 } }, { "groups", 3 },
              { "weights", { json::array ({ zeros (1, 6), zeros (1, 6) }), zeros (6) } } },
            { { "type", "unknown" }, { "shape", { nullptr, nullptr, 6 } }, { "weights", json::array() } },
            { { "type", "gru" }, { "shape", { nullptr, nullptr, 2 } },
              { "weights", { zeros (6, 6), zeros (2, 6), zeros (2, 6) } } },
            { { "type", "lstm" }, { "shape", { nullptr, nullptr, 2 } },
              { "weights", { zeros (2, 8), zeros (2, 8), zeros (8) } } },
            { { "type", "dense" }, { "activation", "" }, { "shape", { nullptr, nullptr, 1 } },
              { "weights", { zeros (2, 1) } } } } }
    };
}

struct MalformedCase
{
    // Becomes the last part of the GoogleTest test name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    // Edits the document in place; it may even replace the whole value, as DocumentNotAnObject
    // does.
    std::function<void (json&)> breakIt;
    // Substrings that must all occur in the message, in any order. An empty list would accept any
    // message. Where a fragment stops short, as in "expected 1 to", the limit that follows is left
    // unchecked.
    std::vector<std::string> messageFragments;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it, a
// failure would show the struct's raw bytes.
void PrintTo (const MalformedCase& malformed, std::ostream* os) { *os << malformed.name; }

// Returns a reference into the document, so edits through it stick. Call it while "layers" is
// still an array, with an index from 0 to 5: nlohmann's non-const operator[] grows an array with
// nulls when the index is past its end.
json& layer (json& document, int index) { return document["layers"][static_cast<std::size_t> (index)]; }

// Layer numbers in the messages count the "unknown" layer at index 2, so the GRU is layer 3, not
// 2. Rows rely on the sizes in validDocument: groups 2 fails because 3 inputs leave a remainder of
// 1, and a GRU bias row of 5 fails against 3 * 2 = 6.
const MalformedCase malformedCases[] = {
    { "DocumentNotAnObject", [] (json& d) { d = json::array(); }, { "model document: is array, expected an object" } },
    { "MissingInShape", [] (json& d) { d.erase ("in_shape"); }, { "model document: missing key \"in_shape\"" } },
    { "InputWidthNull", [] (json& d) { d["in_shape"] = { nullptr, nullptr, nullptr }; },
      { "model document: \"in_shape\" (last element) is null, expected a whole number" } },
    { "MissingLayers", [] (json& d) { d.erase ("layers"); }, { "model document: missing key \"layers\"" } },
    { "LayersNotAnArray", [] (json& d) { d["layers"] = json::object(); },
      { "model document: \"layers\" is object, expected an array" } },
    { "NoLayerComputesAnything", [] (json& d) { d["layers"] = json::array ({ layer (d, 2) }); },
      { "model document: no layer that computes anything" } },
    { "LayerNotAnObject", [] (json& d) { layer (d, 2) = 5; }, { "layer 2: is number, expected an object" } },
    { "MissingType", [] (json& d) { layer (d, 0).erase ("type"); }, { "layer 0: missing key \"type\"" } },
    { "TypeNotAString", [] (json& d) { layer (d, 0)["type"] = 1; }, { "layer 0: \"type\" is number, expected a string" } },
    { "MissingShape", [] (json& d) { layer (d, 0).erase ("shape"); }, { "layer 0 (\"dense\"): missing key \"shape\"" } },
    { "ShapeNotAnArray", [] (json& d) { layer (d, 0)["shape"] = "3"; },
      { "layer 0 (\"dense\"): \"shape\" is string, expected an array" } },
    { "ShapeWidthZero", [] (json& d) { layer (d, 0)["shape"] = { nullptr, 0 }; },
      { "layer 0 (\"dense\"): \"shape\" (last element) is 0, expected 1 to" } },
    { "MissingWeights", [] (json& d) { layer (d, 5).erase ("weights"); },
      { "layer 5 (\"dense\"): missing key \"weights\"" } },
    { "UnknownActivation", [] (json& d) { layer (d, 0)["activation"] = "swish"; },
      { "layer 0 (\"dense\"): unknown activation \"swish\"" } },
    { "ActivationNamesAreCaseSensitive", [] (json& d) { layer (d, 1)["activation"] = "Relu"; },
      { "layer 1 (\"conv1d\"): unknown activation \"Relu\"" } },
    { "ActivationNotAString", [] (json& d) { layer (d, 0)["activation"] = 2; },
      { "layer 0 (\"dense\"): \"activation\" is number, expected a string" } },
    { "DenseWithoutKernel", [] (json& d) { layer (d, 0)["weights"] = json::array(); },
      { "layer 0 (\"dense\"): \"weights\" has 0 entries, expected 1 or 2" } },
    { "DenseWithExtraWeights", [] (json& d) { layer (d, 0)["weights"].push_back (zeros (3)); },
      { "layer 0 (\"dense\"): \"weights\" has 3 entries, expected 1 or 2" } },
    { "DenseKernelRowCount", [] (json& d) { layer (d, 0)["weights"][0] = zeros (3, 3); },
      { "layer 0 (\"dense\"): \"weights\"[0] has 3 entries, expected 2 (inputs)" } },
    { "DenseKernelRowWidth", [] (json& d) { layer (d, 0)["weights"][0][1] = zeros (2); },
      { "layer 0 (\"dense\"): \"weights\"[0][1] has 2 entries, expected 3 (outputs)" } },
    { "DenseBiasSize", [] (json& d) { layer (d, 0)["weights"][1] = zeros (4); },
      { "layer 0 (\"dense\"): \"weights\"[1] has 4 entries, expected 3 (outputs)" } },
    { "WeightNotANumber", [] (json& d) { layer (d, 0)["weights"][0][0][1] = "0.5"; },
      { "layer 0 (\"dense\"): \"weights\"[0][0][1] is string, expected a number" } },
    { "KernelNotAnArray", [] (json& d) { layer (d, 0)["weights"][0] = 1.0; },
      { "layer 0 (\"dense\"): \"weights\"[0] is number, expected an array of inputs" } },
    { "ConvolutionWithoutKernelSize", [] (json& d) { layer (d, 1).erase ("kernel_size"); },
      { "layer 1 (\"conv1d\"): missing key \"kernel_size\"" } },
    { "ConvolutionWithoutDilation", [] (json& d) { layer (d, 1).erase ("dilation"); },
      { "layer 1 (\"conv1d\"): missing key \"dilation\"" } },
    { "ConvolutionDilationZero", [] (json& d) { layer (d, 1)["dilation"] = { 0 }; },
      { "layer 1 (\"conv1d\"): \"dilation\" (last element) is 0, expected 1 to" } },
    { "ConvolutionKernelSizeFractional", [] (json& d) { layer (d, 1)["kernel_size"] = 1.5; },
      { "layer 1 (\"conv1d\"): \"kernel_size\" is 1.5, expected a whole number" } },
    { "ConvolutionReachingTooFarBack",
      [] (json& d) {
          // The weights still hold two taps, so this also disagrees with the tap count. The
          // expected message therefore requires the reach to be checked first.
          layer (d, 1)["kernel_size"] = { 3 };
          // Three taps span two gaps, so the oldest lies 2 * 600000 = 1200000 steps back.
          layer (d, 1)["dilation"] = { 600000 };
      },
      { "layer 1 (\"conv1d\"): kernel size 3 with dilation 600000 reaches back more than" } },
    { "ConvolutionGroupsNotDividingInputs", [] (json& d) { layer (d, 1)["groups"] = 2; },
      { "layer 1 (\"conv1d\"): groups 2 does not divide the input width 3" } },
    { "ConvolutionTapCount", [] (json& d) { layer (d, 1)["weights"][0].push_back (zeros (1, 6)); },
      { "layer 1 (\"conv1d\"): \"weights\"[0] has 3 entries, expected 2 (taps)" } },
    { "ConvolutionInputsPerGroup", [] (json& d) { layer (d, 1)["weights"][0][1] = zeros (3, 6); },
      { "layer 1 (\"conv1d\"): \"weights\"[0][1] has 3 entries, expected 1 (inputs per group)" } },
    { "ConvolutionWithoutBias", [] (json& d) { layer (d, 1)["weights"].erase (1); },
      { "layer 1 (\"conv1d\"): \"weights\" has 1 entry, expected 2 (kernel, bias)" } },
    { "GruRecurrentKernelSize", [] (json& d) { layer (d, 3)["weights"][1] = zeros (3, 6); },
      { "layer 3 (\"gru\"): \"weights\"[1] has 3 entries, expected 2 (state values)" } },
    { "GruFlatBias", [] (json& d) { layer (d, 3)["weights"][2] = zeros (6); },
      { "layer 3 (\"gru\"): \"weights\"[2] is a flat bias (reset_after = false), which is not supported" } },
    { "GruBiasRowWidth", [] (json& d) { layer (d, 3)["weights"][2][1] = zeros (5); },
      { "layer 3 (\"gru\"): \"weights\"[2][1] has 5 entries, expected 6 (gate outputs)" } },
    { "GruWithoutBias", [] (json& d) { layer (d, 3)["weights"].erase (2); },
      { "layer 3 (\"gru\"): \"weights\" has 2 entries, expected 3" } },
    { "LstmKernelWidth", [] (json& d) { layer (d, 4)["weights"][0][0] = zeros (6); },
      { "layer 4 (\"lstm\"): \"weights\"[0][0] has 6 entries, expected 8 (gate outputs)" } },
    { "LstmBiasSize", [] (json& d) { layer (d, 4)["weights"][2] = zeros (6); },
      { "layer 4 (\"lstm\"): \"weights\"[2] has 6 entries, expected 8 (gate outputs)" } },
    { "KnownButUnimplementedType", [] (json& d) { layer (d, 2)["type"] = "batchnorm"; },
      { "layer 2 (\"batchnorm\"): layer type \"batchnorm\" is not implemented" } },
};

class NeuralMalformedDocument : public ::testing::TestWithParam<MalformedCase>
{
protected:
    // Starts from a new valid document on every call, so one case's edit can't leak into another
    // test.
    json brokenDocument() const
    {
        json document = validDocument();
        GetParam().breakIt (document);
        return document;
    }

    void expectMessage (const std::string& message) const
    {
        // EXPECT_NE doesn't stop the test, so every missing fragment is reported along with the
        // full message.
        for (const auto& fragment : GetParam().messageFragments)
            EXPECT_NE (message.find (fragment), std::string::npos) << "message: " << message << "\nexpected: "
                                                                    << fragment;
    }
};

TEST_P (NeuralMalformedDocument, ParserThrowsRuntimeErrorNamingLayerAndProblem)
{
    const json document = brokenDocument();
    try
    {
        // Only a std::runtime_error counts as a refusal. nlohmann's own exceptions don't derive
        // from it, so a type error leaking from an unchecked access escapes the catch and fails
        // the test.
        RTNeural::json_parser::parseJson<float> (document, false);
        ADD_FAILURE() << "the document was accepted";
    }
    catch (const std::runtime_error& error)
    {
        expectMessage (error.what());
    }
}

TEST_P (NeuralMalformedDocument, BlockEvaluatorRefusesItForTheSameReason)
{
    const json document = brokenDocument();
    try
    {
        // The answer is discarded, since only the throw matters: the malformed part must be
        // detected before any answer is returned. The catch is narrower than in the parser test
        // and takes just ModelDocumentError.
        dirazozu2::MemorylessNetwork::isMemoryless (document);
        ADD_FAILURE() << "the document was accepted";
    }
    catch (const dirazozu2::ModelDocumentError& error)
    {
        expectMessage (error.what());
    }
}

// Runs both TEST_P bodies once per table row, so a new row is covered by both without further
// code.
INSTANTIATE_TEST_SUITE_P (EachProblem, NeuralMalformedDocument, ::testing::ValuesIn (malformedCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Guards the table: if the base document were itself refused, a case could fail or pass because of
// that defect and not its own edit.
TEST (NeuralWellFormedDocument, BaseDocumentOfTheMalformedCasesParses)
{
    EXPECT_NO_THROW (RTNeural::json_parser::parseJson<float> (validDocument(), false));
}

} // namespace
