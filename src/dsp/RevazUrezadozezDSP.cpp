// Loading the three drive networks from the embedded documents and choosing one per block.
#include "RevazUrezadozezDSP.h"

#include "BinaryData.h"

RevazUrezadozezDSP::RevazUrezadozezDSP()
    : ProcessorBase (true, false, true)
{
    // The embedded texts end with a NUL byte, so they parse as C strings; the document is dropped once loaded.
    cleanSlot.loadModel (nlohmann::json::parse (BinaryData::test1_json));
    mediumSlot.loadModel (nlohmann::json::parse (BinaryData::test2_json));
    dirtySlot.loadModel (nlohmann::json::parse (BinaryData::test3_json));
}

RevazUrezadozezDSP::~RevazUrezadozezDSP() = default;

void RevazUrezadozezDSP::prepareToPlay (juce::dsp::ProcessSpec spec)
{
    ProcessorBase::prepareToPlay (spec);

    // The slots are members, not children, so the graph walk above never reaches them.
    for (auto* slot : { &cleanSlot, &mediumSlot, &dirtySlot })
        slot->prepareToPlay (spec);

    oversampler.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
    resetOversampling();
}

void RevazUrezadozezDSP::setHighQuality (bool shouldBeHigh) noexcept
{
    if (shouldBeHigh == highQuality)
        return;

    highQuality = shouldBeHigh;
    resetOversampling();
}

void RevazUrezadozezDSP::resetOversampling() noexcept
{
    oversampler.reset();
    lastOversampledSlot = nullptr;
}

RTNeuralProcessor* RevazUrezadozezDSP::getSlot (int driveType) noexcept
{
    switch (driveType)
    {
        case cleanDriveType:  return &cleanSlot;
        case mediumDriveType: return &mediumSlot;
        case dirtyDriveType:  return &dirtySlot;
        default:              return nullptr;
    }
}

void RevazUrezadozezDSP::processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector)
{
    auto* slot = getSlot (selector);

    if (slot == nullptr)
        return;

    if (highQuality)
        processOversampled (buffer, slot);
    else
        slot->processBlock (buffer, midi, selector);
}

namespace
{
    // What the antiderivative stage does to a straight line: the mean of each sample and the one before.
    void averageWithPrevious (float* samples, int numSamples, float& previous) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            samples[i] = 0.5f * (x + previous);
            previous = x;
        }
    }
}

void RevazUrezadozezDSP::processWithoutDrive (juce::AudioBuffer<float>& buffer) noexcept
{
    if (highQuality)
        processOversampled (buffer, nullptr);
}

void RevazUrezadozezDSP::processOversampled (juce::AudioBuffer<float>& buffer, RTNeuralProcessor* slot) noexcept
{
    // Like the slots themselves: channels 0 and 1 carry the drive, any further channel comes out silent.
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();

    for (int c = channels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    if (numSamples == 0)
        return;

    // A slot that did not run the last block holds an old input; the straight line starts from its first one.
    const auto resumed = slot != lastOversampledSlot;
    if (resumed && slot != nullptr)
        slot->resetOversampledHistory();
    lastOversampledSlot = slot;

    // A block longer than prepared goes through in prepared-size pieces, so nothing allocates.
    const auto chunk = oversampler.getMaximumBlockSize();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto length = juce::jmin (chunk, numSamples - start);

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = buffer.getWritePointer (c, start);
            auto* high = oversampler.upsample (c, samples, length);
            if (resumed && start == 0)
                lineHistory[c] = high[0];

            if (slot != nullptr)
                slot->processOversampled (c, high, DriveOversampler::factor * length);
            else
                averageWithPrevious (high, DriveOversampler::factor * length, lineHistory[c]);

            oversampler.downsample (c, samples, length);
        }
    }
}
