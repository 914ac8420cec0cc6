// The neural node: which channels it replaces, silence, odd block shapes, its faster paths and real-time safety.
#include "dsp/RTNeuralProcessor.h"
#include "support/AllocationTracker.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
    // The node runs the built-in curves exactly (their compiled form), while the float engines round: their
    // output layers sum contributions of 30 to 100 that cancel to results below 2, which takes them up to 2.5e-5
    // off the exact curve for inputs up to 8 (PiecewiseLinearCurveTest bounds this). The curves differ from
    // each other and from a wrong channel by orders of magnitude more.
    constexpr float engineRounding = 5e-5f;

    // Parses afresh on each call, so a caller may edit its document without affecting another
    // test.
    nlohmann::json builtInModel() { return nlohmann::json::parse (BinaryData::test2_json); }

    // Memoryless, but tanh makes its curve no longer piecewise linear.
    nlohmann::json builtInModelWithTanh()
    {
        auto document = builtInModel();
        // Only the activation name changes; the weights and layer shapes stay as they were, so the
        // document still loads.
        document["layers"][1]["activation"] = "tanh";
        return document;
    }

    // A two-tap causal convolution: the output depends on the previous sample, so the node must keep state.
    nlohmann::json modelWithMemory()
    {
        // The convolution weights nest as tap, input, filter: two taps of one input feed two
        // filters, followed by one bias for each. The dense layer then mixes both filters into a
        // single output sample and adds 0.05.
        return nlohmann::json::parse (R"({
            "in_shape": [null, null, 1],
            "layers": [
                { "type": "conv1d", "activation": "tanh", "shape": [null, null, 2], "kernel_size": [2], "dilation": [1],
                  "weights": [ [ [[0.5, -0.25]], [[1.0, 0.75]] ], [0.1, -0.2] ] },
                { "type": "dense", "activation": "", "shape": [null, null, 1],
                  "weights": [ [[0.8], [-0.6]], [0.05] ] }
            ]
        })");
    }

    // What one channel should hold: the document's network run sample by sample over the input.
    std::vector<float> reference (const nlohmann::json& document, const float* x, int n)
    {
        // A new, reset model for each call means that state never leaks from one channel's
        // expectation into the next, just as the node has to keep its channels apart.
        auto model = RTNeural::json_parser::parseJson<float> (document, false);
        model->reset();
        std::vector<float> y ((size_t) n);
        for (int i = 0; i < n; ++i)
            y[(size_t) i] = model->forward (x + i);
        return y;
    }

    // Rises from -1.5 to just under 1.5, shifted by 0.1 for each channel so that swapped channels
    // would show. With 300 samples, channel 1 runs from -1.4 to 1.59.
    juce::AudioBuffer<float> ramp (int channels, int length)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, -1.5f + 3.0f * (float) i / (float) length + 0.1f * (float) c);
        return b;
    }

    // The node works in place: the buffer holds the input before the call and the output after it.
    // Tests that still need the input copy it first.
    void run (RTNeuralProcessor& node, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        node.processBlock (buffer, midi, 0);
    }
}

TEST (RTNeuralProcessorTest, ReplacesChannelsZeroAndOneAndSilencesTheRest)
{
    for (const int channels : { 1, 2, 4 })
    {
        RTNeuralProcessor node;
        node.loadModel (builtInModel());
        auto buffer = ramp (channels, 300);
        const auto input = buffer;
        run (node, buffer);

        for (int c = 0; c < channels; ++c)
        {
            // With one channel only channel 0 is compared; with four, channels 2 and 3 take the
            // other branch.
            if (c < 2)
            {
                const auto expected = reference (builtInModel(), input.getReadPointer (c), 300);
                for (int i = 0; i < 300; ++i)
                    ASSERT_NEAR (buffer.getSample (c, i), expected[(size_t) i], engineRounding)
                        << channels << " channels, ch " << c;
            }
            else
            {
                // The ramp put signal into these channels, so a peak of exactly zero shows that
                // the node cleared them rather than passing them through.
                EXPECT_EQ (buffer.getMagnitude (c, 0, 300), 0.0f) << "channel " << c;
            }
        }
    }
}

TEST (RTNeuralProcessorTest, IdenticalStereoChannelsComeOutIdentical)
{
    RTNeuralProcessor node;
    node.loadModel (builtInModel());
    // One mono ramp is copied to both sides, because ramp (2, ...) would offset the second
    // channel. Equal input must then give bit-equal output, with no tolerance.
    auto buffer = ramp (1, 256);
    juce::AudioBuffer<float> stereo (2, 256);
    stereo.copyFrom (0, 0, buffer, 0, 0, 256);
    stereo.copyFrom (1, 0, buffer, 0, 0, 256);
    run (node, stereo);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (stereo.getSample (0, i), stereo.getSample (1, i));
}

TEST (RTNeuralProcessorTest, SilentBlocksGiveTheResponseToZeroAndEmptyBlocksStayAsTheyWere)
{
    RTNeuralProcessor node;
    node.loadModel (builtInModel());
    const float zero = 0.0f;
    // The built-in model has no memory, so its answer to a single zero holds for each sample of a
    // silent block. That answer need not be zero, which is why a node may not simply skip silence.
    const auto atZero = reference (builtInModel(), &zero, 1)[0];

    juce::AudioBuffer<float> flagged (2, 64);
    flagged.clear(); // carries the silence flag
    run (node, flagged);

    juce::AudioBuffer<float> zeros (2, 64);
    // Asking for a write pointer drops the buffer's silence flag, so this block holds the same
    // zeros as the one above but reaches the node unflagged. Both must give the same result.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (zeros.getWritePointer (c), 0.0f, 64);
    run (node, zeros);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
        {
            ASSERT_NEAR (flagged.getSample (c, i), atZero, 1e-7f);
            ASSERT_NEAR (zeros.getSample (c, i), atZero, 1e-7f);
        }

    juce::AudioBuffer<float> empty (2, 0);
    run (node, empty);
    EXPECT_EQ (empty.getNumSamples(), 0);
}

TEST (RTNeuralProcessorTest, BlockEvaluationOfTheBuiltInModelsEqualsTheStepByStepEngine)
{
    for (const auto* text : { BinaryData::test1_json, BinaryData::test2_json, BinaryData::test3_json })
    {
        const auto document = nlohmann::json::parse (text);
        RTNeuralProcessor fast, slow;
        fast.loadModel (document);
        slow.loadModel (document);
        // The compiled curve takes precedence over block evaluation, so it has to be turned off
        // for the block path to run.
        fast.disableCompiledCurve();
        slow.disableBlockEvaluation();
        ASSERT_TRUE (fast.usesBlockEvaluation());
        // Turning off block evaluation is expected to rule out the compiled curve too, leaving the
        // slow node with the sample-by-sample engine.
        ASSERT_FALSE (slow.usesBlockEvaluation() || slow.usesCompiledCurve());

        auto a = ramp (2, 4096);
        a.applyGain (4.0f); // the whole range a +15 dB drive can reach
        auto b = a;
        run (fast, a);
        run (slow, b);

        // Both sides are float engines running the same network, so they are held much closer to
        // each other than engineRounding allows against the exact curve.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1e-6f);
    }
}

TEST (RTNeuralProcessorTest, TheBuiltInModelsRunAsTheirCompiledCurves)
{
    for (const auto* text : { BinaryData::test1_json, BinaryData::test2_json, BinaryData::test3_json })
    {
        const auto document = nlohmann::json::parse (text);
        RTNeuralProcessor node, block;
        node.loadModel (document);
        block.loadModel (document);
        block.disableCompiledCurve();
        ASSERT_TRUE (node.usesCompiledCurve());
        // The paths exclude each other: a node running the curve reports no block evaluation, even
        // though the same model can use it, as the second node shows.
        EXPECT_FALSE (node.usesBlockEvaluation());
        ASSERT_TRUE (block.usesBlockEvaluation());

        auto a = ramp (2, 4096);
        a.applyGain (4.0f);
        const auto input = a;
        auto b = a;
        run (node, a);
        run (block, b);

        // Compiled here independently of the node, from the same document. The node's output must
        // match this curve exactly, while the block engine only has to come within engineRounding.
        const auto curve = dirazozu2::PiecewiseLinearCurve::create (document);
        std::vector<float> expected (4096);
        for (int c = 0; c < 2; ++c)
        {
            curve->process (input.getReadPointer (c), expected.data(), 4096);
            for (int i = 0; i < 4096; ++i)
            {
                ASSERT_EQ (a.getSample (c, i), expected[(size_t) i]) << "channel " << c << " sample " << i;
                ASSERT_NEAR (b.getSample (c, i), a.getSample (c, i), engineRounding)
                    << "channel " << c << " sample " << i;
            }
        }
    }
}

TEST (RTNeuralProcessorTest, OnlyReluModelsWithoutMemoryCompileToACurve)
{
    // These two models cover both fallbacks. Tanh rules out the curve but still allows whole
    // blocks; memory rules out both, so the node steps through the samples.
    RTNeuralProcessor withTanh, withMemory;
    withTanh.loadModel (builtInModelWithTanh());
    withMemory.loadModel (modelWithMemory());

    EXPECT_FALSE (withTanh.usesCompiledCurve());
    EXPECT_TRUE (withTanh.usesBlockEvaluation());
    EXPECT_FALSE (withMemory.usesCompiledCurve());
    EXPECT_FALSE (withMemory.usesBlockEvaluation());

    // A later ReLU document compiles again.
    withTanh.loadModel (builtInModel());
    EXPECT_TRUE (withTanh.usesCompiledCurve());
}

TEST (RTNeuralProcessorTest, AModelWithMemoryRunsStepByStepAndCarriesStateAcrossBlocks)
{
    RTNeuralProcessor node;
    node.loadModel (modelWithMemory());
    EXPECT_FALSE (node.usesBlockEvaluation());

    auto whole = ramp (2, 200);
    const auto input = whole;
    // The two parts add up to the 200 samples that the reference runs in one go. Sample 77 opens
    // the second block but depends on sample 76 in the first, so state dropped between calls would
    // show there.
    auto first = juce::AudioBuffer<float> (2, 77), second = juce::AudioBuffer<float> (2, 123);
    for (int c = 0; c < 2; ++c)
    {
        first.copyFrom (c, 0, input, c, 0, 77);
        second.copyFrom (c, 0, input, c, 77, 123);
    }

    // The order matters: the second block continues from the state the first leaves behind, and
    // nothing may reset the node in between.
    run (node, first);
    run (node, second);

    for (int c = 0; c < 2; ++c)
    {
        const auto expected = reference (modelWithMemory(), input.getReadPointer (c), 200);
        for (int i = 0; i < 200; ++i)
        {
            // Maps the index back to its block: i = 80 reads sample 3 of the second part.
            const auto actual = i < 77 ? first.getSample (c, i) : second.getSample (c, i - 77);
            ASSERT_NEAR (actual, expected[(size_t) i], 1e-6f) << "channel " << c << " sample " << i;
        }
    }
}

TEST (RTNeuralProcessorTest, MalformedDocumentsFailTheLoadWithTheLayerNamed)
{
    auto document = modelWithMemory();
    // Index 1 is the dense layer, and the error message is expected to count from zero as well,
    // hence "layer 1" below.
    document["layers"][1]["activation"] = "swish";

    RTNeuralProcessor node;
    try
    {
        node.loadModel (document);
        // Reached only if the load does not throw; FAIL then ends the test.
        FAIL() << "an unknown activation must not load";
    }
    catch (const std::exception& e)
    {
        EXPECT_NE (std::string (e.what()).find ("layer 1"), std::string::npos) << e.what();
    }
}

TEST (RTNeuralProcessorTest, NoHeapTrafficForAnyBlockUpToThePreparedSize)
{
    for (const bool prepared : { false, true })
    {
        RTNeuralProcessor curveNode, blockNode, stepNode;
        // One node for each of the three paths, since each could allocate in its own way. Loading
        // and preparing may use the heap, so both happen before any tracker exists.
        curveNode.loadModel (builtInModel());
        blockNode.loadModel (builtInModelWithTanh());
        stepNode.loadModel (modelWithMemory());
        ASSERT_TRUE (curveNode.usesCompiledCurve() && blockNode.usesBlockEvaluation());

        // Unprepared, a node is ready for the default 512-sample blocks; prepared, for the host's maximum.
        const int maximum = prepared ? 2048 : 512;
        if (prepared)
            for (auto* node : { &curveNode, &blockNode, &stepNode })
                node->prepareToPlay ({ 48000.0, (juce::uint32) maximum, 2 });

        juce::AudioBuffer<float> storage = ramp (2, maximum);
        // The lengths shrink and grow again, so a node that resized its storage to fit the current
        // block would be caught. The storage is reused throughout, so later runs process earlier
        // output; only the heap count matters here.
        for (auto* node : { &curveNode, &blockNode, &stepNode })
            for (const int length : { maximum, 1, 64, maximum - 1, 0, 333 })
                for (const int channels : { 2, 1 })
                {
                    // Refers to the storage's channels without copying samples. It is built before
                    // the tracker so that the count covers only the run.
                    juce::AudioBuffer<float> view (storage.getArrayOfWritePointers(), channels, 0, length);
                    AllocationTracker tracker;
                    run (*node, view);
                    ASSERT_EQ (tracker.getHeapCalls(), 0) << "prepared " << prepared << ", " << channels << " x " << length;
                }
    }
}
