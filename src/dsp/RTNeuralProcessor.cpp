// The neural node: copy the block, clear it, run the networks on the copy and add their output back.
#include "RTNeuralProcessor.h"

namespace
{
    // The node only ever reads channels 0 and 1; further channels come out silent.
    constexpr int processedChannels = 2;
}

RTNeuralProcessor::RTNeuralProcessor()
    : ProcessorBase (true, true, true)
{
}

RTNeuralProcessor::~RTNeuralProcessor() = default;

// Both models are parsed from the same document, one per channel, because a recurrent layer
// carries state from sample to sample and the channels must not mix it. The faster paths below are
// optional and stay null when the document doesn't allow them.
void RTNeuralProcessor::loadModel (nlohmann::basic_json<> document)
{
    leftModel = RTNeural::json_parser::parseJson<float> (document, true);
    rightModel = RTNeural::json_parser::parseJson<float> (document, true);
    leftModel->reset();
    rightModel->reset();

    const dirazozu2::ModelDocument model (document);
    blockNetwork = dirazozu2::MemorylessNetwork::isMemoryless (model)
                       ? std::make_unique<dirazozu2::MemorylessNetwork> (model)
                       : nullptr;
    // Without a curve there is no antiderivative either, so both processing methods fall through
    // to blockNetwork and, failing that, to the per-sample models.
    compiledCurve = dirazozu2::PiecewiseLinearCurve::create (model);
    antiderivativeCurve = compiledCurve != nullptr ? std::make_unique<AntiderivativeCurve> (*compiledCurve) : nullptr;
    if (antiderivativeCurve != nullptr)
        antiderivativeCurve->prepare ({ (double) sampleRate, (juce::uint32) blockSize, (juce::uint32) processedChannels });

    // Ready for the default block size even if nobody prepares this node before its first block.
    sizeWorkBuffer (blockSize);
}

void RTNeuralProcessor::prepareToPlay (juce::dsp::ProcessSpec spec)
{
    blockSize = (int) spec.maximumBlockSize;
    // The stored rate loses any fraction here, while the antiderivative stage below gets the exact
    // one from spec.
    sampleRate = (int) spec.sampleRate;
    sizeWorkBuffer (blockSize);

    if (antiderivativeCurve != nullptr)
        antiderivativeCurve->prepare ({ spec.sampleRate, spec.maximumBlockSize, (juce::uint32) processedChannels });

    // Preparation may come before a model is loaded, hence the null checks.
    if (leftModel != nullptr)
        leftModel->reset();

    if (rightModel != nullptr)
        rightModel->reset();
}

void RTNeuralProcessor::sizeWorkBuffer (int maximumBlockSize)
{
    workBuffer.setSize (processedChannels, juce::jmax (1, maximumBlockSize));

    if (blockNetwork != nullptr)
        blockNetwork->prepare (juce::jmax (1, maximumBlockSize));
}

// Takes the first path available: the curve, then the block network, then the channel's own model.
// The last one needs loadModel to have run.
void RTNeuralProcessor::processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int)
{
    const auto numSamples = buffer.getNumSamples();
    const auto channels = juce::jmin (processedChannels, buffer.getNumChannels());

    if (numSamples == 0 || channels == 0)
        return;

    // Within the prepared size this reuses the existing storage; only a longer block than prepared allocates.
    workBuffer.setSize (channels, numSamples, false, false, true);

    // Silent input still goes through the network: its biases can make a non-zero output from
    // zeros, and recurrent state has to move on.
    if (buffer.hasBeenCleared())
        workBuffer.clear();
    else
        for (int c = 0; c < channels; ++c)
            workBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

    // Clears every channel, so those past the second come out silent and the addFrom below amounts
    // to a replacement.
    buffer.clear();

    RTNeural::Model<float>* models[] { leftModel.get(), rightModel.get() };

    for (int c = 0; c < channels; ++c)
    {
        auto* samples = workBuffer.getWritePointer (c);

        if (compiledCurve != nullptr)
        {
            compiledCurve->process (samples, samples, numSamples);
        }
        else if (blockNetwork != nullptr)
        {
            blockNetwork->process (samples, samples, numSamples);
        }
        else
        {
            auto& model = *models[c];
            // In place is fine: forward reads sample i before its result overwrites it, and later
            // samples are still input.
            for (int i = 0; i < numSamples; ++i)
                samples[i] = model.forward (samples + i);
        }

        buffer.addFrom (c, 0, workBuffer, c, 0, numSamples);
    }
}

// Uses the same order of preference as processLocal, but writes straight into samples without the
// work buffer. Any channel other than 0 runs the right model.
void RTNeuralProcessor::processOversampled (int channel, float* samples, int numSamples) noexcept
{
    if (antiderivativeCurve != nullptr)
    {
        // The channel is passed because this stage remembers its previous input, unlike the
        // stateless block network.
        antiderivativeCurve->process (channel, samples, numSamples);
    }
    else if (blockNetwork != nullptr)
    {
        blockNetwork->process (samples, samples, numSamples); // longer blocks than prepared go in pieces
    }
    else
    {
        auto& model = channel == 0 ? *leftModel : *rightModel;
        for (int i = 0; i < numSamples; ++i)
            samples[i] = model.forward (samples + i);
    }
}

// Leaves the recurrent state of the two models as it is; prepareToPlay resets that.
void RTNeuralProcessor::resetOversampledHistory() noexcept
{
    if (antiderivativeCurve != nullptr)
        antiderivativeCurve->reset();
}
