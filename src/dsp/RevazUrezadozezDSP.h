// The drive stage's graph node: three built-in networks, one per drive type, of which each block runs one.
#pragma once

#include "DriveOversampler.h"
#include "RTNeuralProcessor.h"

class RevazUrezadozezDSP : public ProcessorBase
{
public:
    static constexpr int cleanDriveType = 4;
    static constexpr int mediumDriveType = 5;
    static constexpr int dirtyDriveType = 6;

    /** Parses and loads the three embedded model documents; a document that does not parse throws. */
    RevazUrezadozezDSP();
    ~RevazUrezadozezDSP() override;

    void routeLocalMessage (Message&) override {}
    void parameterChanged (const juce::String&, float) override {}

    /** Prepares the graph part and the three slots, so that no slot sizes its buffer on the audio thread. */
    void prepareToPlay (juce::dsp::ProcessSpec spec) override;

    /** Runs the slot whose drive type equals selector; any other value passes the block through unchanged. */
    void processLocal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector) override;

    /** High quality runs the slots oversampled, with antiderivative anti-aliasing on compiled curves, and delays
        every block by DriveOversampler::latencySamples; called on the audio thread between blocks. Switching
        clears the oversampling's history, so the first blocks after it fade in from silence. */
    void setHighQuality (bool shouldBeHigh) noexcept;
    bool isHighQuality() const noexcept { return highQuality; }

    /** In High, runs the block through the oversampling with a straight line in place of the curve: the same
        delay and filters as with the drive, so that switching the drive off and on in High keeps the timing and
        continues from the same filter histories. */
    void processWithoutDrive (juce::AudioBuffer<float>& buffer) noexcept;

    /** The slot for a drive type, or nullptr. */
    RTNeuralProcessor* getSlot (int driveType) noexcept;

private:
    void resetOversampling() noexcept;
    void processOversampled (juce::AudioBuffer<float>& buffer, RTNeuralProcessor* slot) noexcept;

    RTNeuralProcessor cleanSlot, mediumSlot, dirtySlot;
    DriveOversampler oversampler;
    bool highQuality = false;
    RTNeuralProcessor* lastOversampledSlot = nullptr; // whose antiderivative history is the last block's input
    float lineHistory[2] {}; // the straight line's previous input per channel, for its half-sample average

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RevazUrezadozezDSP)
};
