// The base of every unit of the processing graph: a named node with ordered children, processed in place.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <map>
#include <string>
#include <vector>

#include "Message.h"

class ProcessorBase
{
public:
    ProcessorBase (bool localEnabled, bool childrenEnabled, bool localFirst);
    virtual ~ProcessorBase() = default;

    virtual void routeLocalMessage (Message&) {}
    virtual void parameterChanged (const juce::String& /*parameterID*/, float /*value*/) {}
    virtual void initParams (std::vector<std::string> /*parameterIDs*/) {}

    /** Records the block size, rate and channel count, and prepares the children in their order. */
    virtual void prepareToPlay (juce::dsp::ProcessSpec spec);

    virtual void processLocal (juce::AudioBuffer<float>&, juce::MidiBuffer&, int /*selector*/) {}

    /** Runs this unit and its children on the block, in the order localFirst gives. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector);

    /** Delivers a message one step further along its address. */
    void routeMessage (Message& message);

    /** Attaches a child under its name; refuses a name already in use so that the child list stays consistent. */
    bool attachChild (const std::string& childName, ProcessorBase& child);

    std::vector<std::string> childOrder;
    std::map<std::string, ProcessorBase*> children;

    bool localEnabled;
    bool childrenEnabled;
    bool localFirst;

    std::string name;

    int blockSize = 512;
    int sampleRate = 44100;
    int numChannels = 2;

private:
    void processChildren (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector);
};
