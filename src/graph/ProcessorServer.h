// The registry of the top-level graph units: it drives them once per block and delivers routed messages.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Message.h"
#include "ParameterManager.h"
#include "ProcessorBase.h"
#include "Queue.h"

class ProcessorServer : public ParameterManager::Listener
{
public:
    static constexpr std::size_t messageQueueCapacity = 15;

    ProcessorServer();
    ~ProcessorServer() override;

    /** Reads the parameter's value from the manager's own tree and hands it to the first registered unit. */
    void parameterChanged (const juce::String& parameterID) override;

    /** Registers a top-level unit; a name registered twice keeps its first unit. */
    void registerProcessor (const std::string& unitName, ProcessorBase& unit);

    /** Start of each block, on the audio thread: routes every queued message that asks to be delivered. */
    void dispatchMessages();

    void processAll (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector);
    void prepareAll (juce::dsp::ProcessSpec spec);

    ParameterManager parameterManager;
    std::map<std::string, ProcessorBase*> processors;
    std::vector<std::string> processorOrder;
    Message currentMessage;
    Queue<Message> messageQueue { messageQueueCapacity };
    juce::AudioProcessor* hostProcessor = nullptr;
};
