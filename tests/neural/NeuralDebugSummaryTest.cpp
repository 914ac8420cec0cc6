// Checks the model summary the parser prints in debug mode, line for line.
#include <RTNeural/RTNeural.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <sstream>
#include <string>

namespace
{
using nlohmann::json;

// Redirects std::cout for as long as the object lives. The destructor puts the old buffer back
// even if parsing throws, so later output never goes to a destroyed stream.
class CapturedStandardOutput
{
public:
    CapturedStandardOutput() : previous (std::cout.rdbuf (captured.rdbuf())) {}
    ~CapturedStandardOutput() { std::cout.rdbuf (previous); }
    std::string text() const { return captured.str(); }

private:
    // Must stay declared before previous: members are initialised in declaration order, and the
    // initialiser of previous already uses this stream's buffer.
    std::ostringstream captured;
    std::streambuf* previous;
};

std::string summaryOf (const json& document, bool debug)
{
    CapturedStandardOutput output;
    RTNeural::json_parser::parseJson<float> (document, debug);
    // The returned string is a copy made before output is destroyed, so it outlives the
    // redirection.
    return output.text();
}

// The summary shows types, widths and activations, so the weights only need the right dimensions.
json zeros (int rows, int columns) { return json (rows, json (columns, 0.0)); }

// Every kind of line: activations shown only where one is applied (not for an empty one, a skipped layer or a
// recurrent layer, whose activations are fixed), and the type as written.
const json mixedDocument {
    { "in_shape", { nullptr, nullptr, 1 } },
    { "layers",
      { { { "type", "conv1d" }, { "activation", "relu" }, { "shape", { nullptr, nullptr, 4 } }, { "kernel_size", { 2 } },
          { "dilation", { 3 } }, { "weights", { json::array ({ zeros (1, 4), zeros (1, 4) }), zeros (1, 4)[0] } } },
        { { "type", "unknown" }, { "activation", "relu" }, { "shape", { nullptr, nullptr, 4 } }, { "weights", json::array() } },
        { { "type", "gru" }, { "activation", "tanh" }, { "shape", { nullptr, nullptr, 2 } },
          { "weights", { zeros (4, 6), zeros (2, 6), zeros (2, 6) } } },
        { { "type", "time-distributed-dense" }, { "activation", "sigmoid" }, { "shape", { nullptr, nullptr, 3 } },
          { "weights", { zeros (2, 3), zeros (1, 3)[0] } } },
        { { "type", "dense" }, { "activation", "" }, { "shape", { nullptr, 1 } }, { "weights", { zeros (3, 1) } } } } }
};

TEST (NeuralDebugSummary, PrintsDimensionsThenEachLayerWithItsAppliedActivation)
{
    // Dims is the last element of each shape, whether the shape has two elements or three. The
    // relu of the skipped layer and the tanh of the gru are in the document but must not be
    // printed.
    EXPECT_EQ (summaryOf (mixedDocument, true),
               "# dimensions: 1\n"
               "Layer: conv1d\n"
               "  Dims: 4\n"
               "  activation: relu\n"
               "Layer: unknown\n"
               "  Dims: 4\n"
               "Layer: gru\n"
               "  Dims: 2\n"
               "Layer: time-distributed-dense\n"
               "  Dims: 3\n"
               "  activation: sigmoid\n"
               "Layer: dense\n"
               "  Dims: 1\n");
}

TEST (NeuralDebugSummary, PrintsNothingWithDebugOff)
{
    // The same document prints 13 lines with the flag on, so the silence comes from the flag.
    EXPECT_EQ (summaryOf (mixedDocument, false), "");
}

TEST (NeuralDebugSummary, FourElementInputShapeCountsRowsTimesColumns)
{
    // An input shape ending in 3, 2 means 3 x 2 = 6 inputs, so the dense kernel needs 6 rows.
    const json document { { "in_shape", { nullptr, nullptr, 3, 2 } },
                          { "layers", { { { "type", "dense" }, { "shape", { nullptr, 1 } }, { "weights", { zeros (6, 1) } } } } } };
    EXPECT_EQ (summaryOf (document, true), "# dimensions: 6\nLayer: dense\n  Dims: 1\n");
}

} // namespace
