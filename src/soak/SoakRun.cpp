// Automation and block lengths come from the run's own seeded generator so that two runs agree sample for sample.
#include "SoakRun.h"

#include "render/DemoSignal.h"

SoakRun::SoakRun (std::unique_ptr<juce::AudioProcessor> processorToUse, juce::int64 seedToUse)
    : processor (std::move (processorToUse)), seed (seedToUse), random (seedToUse)
{
}

void SoakRun::prepare (double sampleRate, int maximumBlockSize)
{
    material = DemoSignal::make (sampleRate);
    maximumBlockLength = maximumBlockSize;
    blockStorage.setSize (2, maximumBlockSize);
    processor->setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);
    processor->prepareToPlay (sampleRate, maximumBlockSize);
    reset();
}

void SoakRun::reset()
{
    random.setSeed (seed);
    materialPosition = 0;
    samplesRendered = 0;
    processor->reset();
}

void SoakRun::automateEveryParameter()
{
    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

const juce::AudioBuffer<float>& SoakRun::processNextBlock()
{
    automateEveryParameter();

    // Every length from an empty block to the prepared maximum turns up, as hosts that split blocks send them.
    const auto length = random.nextInt (maximumBlockLength + 1);

    for (int written = 0; written < length;)
    {
        const auto chunk = juce::jmin (length - written, material.getNumSamples() - materialPosition);
        for (int channel = 0; channel < 2; ++channel)
            blockStorage.copyFrom (channel, written, material, channel, materialPosition, chunk);
        written += chunk;
        materialPosition = (materialPosition + chunk) % material.getNumSamples();
    }

    currentBlock.setDataToReferTo (blockStorage.getArrayOfWritePointers(), 2, length);
    processor->processBlock (currentBlock, noMidi);
    samplesRendered += length;
    return currentBlock;
}
