// The drive stage's graph node: three built-in networks, one per drive type, of which each block runs one.
#pragma once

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

    /** The slot for a drive type, or nullptr. */
    RTNeuralProcessor* getSlot (int driveType) noexcept;

private:
    RTNeuralProcessor cleanSlot, mediumSlot, dirtySlot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RevazUrezadozezDSP)
};
