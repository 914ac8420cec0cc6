// A graph node that replaces channels 0 and 1 of each block by a neural network's output for every sample.
#pragma once

#include "AntiderivativeCurve.h"
#include "graph/ProcessorBase.h"

#include <MemorylessNetwork.h>
#include <PiecewiseLinearCurve.h>
#include <RTNeural/RTNeural.h>
#include <nlohmann/json.hpp>

#include <memory>

class RTNeuralProcessor : public virtual ProcessorBase
{
public:
    RTNeuralProcessor();
    ~RTNeuralProcessor() override;

    /** Builds the two channel instances from the document, and the faster paths the document allows; throws if
        the document is malformed. The parser prints a summary of the model to standard output while it builds. */
    void loadModel (nlohmann::basic_json<> document);

    void routeLocalMessage (Message&) override {}
    void initParams (std::vector<std::string>) override {}

    /** Sizes the work buffer for the host's largest block; blocks up to that size never allocate. */
    void prepareToPlay (juce::dsp::ProcessSpec spec) override;

    void processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector) override;

    /** Runs one channel's samples at a multiple of the host's rate in place, for the oversampled drive: the
        compiled curve with antiderivative anti-aliasing when there is one, otherwise the network as it is.
        numSamples may exceed the prepared block size; nothing allocates. */
    void processOversampled (int channel, float* samples, int numSamples) noexcept;

    /** Forgets the previous input of the antiderivative stage, for a slot that starts running again. */
    void resetOversampledHistory() noexcept;

    /** True when the document is a ReLU network and its compiled curve runs: a search and one multiply-add per
        sample, preferred over every other path. */
    bool usesCompiledCurve() const noexcept { return compiledCurve != nullptr; }

    /** True when the block evaluator runs: the document has no memory but no compiled curve is in use. */
    bool usesBlockEvaluation() const noexcept { return compiledCurve == nullptr && blockNetwork != nullptr; }

    /** Falls back to the block evaluator (or the per-sample path), for comparisons and measurements. */
    void disableCompiledCurve() noexcept
    {
        compiledCurve.reset();
        antiderivativeCurve.reset();
    }

    /** Forces the per-sample path, for comparisons and measurements. */
    void disableBlockEvaluation() noexcept
    {
        disableCompiledCurve();
        blockNetwork.reset();
    }

private:
    void sizeWorkBuffer (int maximumBlockSize);

    std::unique_ptr<RTNeural::Model<float>> leftModel;
    std::unique_ptr<RTNeural::Model<float>> rightModel;
    juce::AudioBuffer<float> workBuffer;

    // For a memoryless document, one matrix product per layer over the whole block gives the per-sample result
    // several times faster; both channels can share it because it keeps no state.
    std::unique_ptr<dirazozu2::MemorylessNetwork> blockNetwork;

    // For a ReLU document, the exact curve the network computes, found once when loading; several times faster
    // again than the block evaluator, and stateless too.
    std::unique_ptr<dirazozu2::PiecewiseLinearCurve> compiledCurve;

    // The same curve with its antiderivative, used only at the oversampled rate.
    std::unique_ptr<AntiderivativeCurve> antiderivativeCurve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTNeuralProcessor)
};
