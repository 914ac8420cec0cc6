// One endless pass of the demo material through a processor whose every parameter jumps at random every block.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

class SoakRun
{
public:
    /** The processor is owned; seed fixes both the automation and the block lengths. */
    SoakRun (std::unique_ptr<juce::AudioProcessor> processorToUse, juce::int64 seed);

    /** Prepares for blocks of at most maximumBlockSize samples; block lengths vary from 0 up to that. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Sets every parameter to a random value, then renders the next block of looped demo material. */
    const juce::AudioBuffer<float>& processNextBlock();

    void reset();

    juce::int64 getSamplesRendered() const noexcept { return samplesRendered; }

private:
    void automateEveryParameter();

    std::unique_ptr<juce::AudioProcessor> processor;
    const juce::int64 seed;
    juce::Random random;
    juce::AudioBuffer<float> material;
    juce::AudioBuffer<float> blockStorage;
    juce::AudioBuffer<float> currentBlock;
    juce::MidiBuffer noMidi;
    int materialPosition = 0;
    int maximumBlockLength = 0;
    juce::int64 samplesRendered = 0;
};
