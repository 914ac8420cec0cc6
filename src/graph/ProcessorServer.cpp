// Registration, per-block dispatch and processing of the top-level graph units.
#include "ProcessorServer.h"

ProcessorServer::ProcessorServer()
    : parameterManager (this)
{
}

ProcessorServer::~ProcessorServer()
{
    // The units belong to their owners and may already be gone: only our own queue is touched here.
    messageQueue.clear();
}

void ProcessorServer::parameterChanged (const juce::String& parameterID)
{
    if (processorOrder.empty())
        return;

    float value = 0.0f;

    if (parameterManager.ownedTreeState != nullptr)
        if (auto* raw = parameterManager.ownedTreeState->getRawParameterValue (parameterID))
            value = raw->load();

    processors.at (processorOrder[0])->parameterChanged (parameterID, value);
}

void ProcessorServer::registerProcessor (const std::string& unitName, ProcessorBase& unit)
{
    unit.name = unitName;
    processors.emplace (unitName, &unit); // leaves an existing entry as it is
    processorOrder.push_back (unitName);
}

void ProcessorServer::dispatchMessages()
{
    while (messageQueue.pop (currentMessage))
    {
        if (! currentMessage.deliver || currentMessage.address.empty())
            continue;

        const auto unit = processors.find (currentMessage.address.front());

        if (unit != processors.end())
            unit->second->routeMessage (currentMessage);
    }
}

void ProcessorServer::processAll (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector)
{
    // Bounded by the map, not the name list: a name registered twice is listed twice but runs once.
    for (std::size_t i = 0; i < processors.size(); ++i)
        processors.at (processorOrder[i])->processBlock (buffer, midi, selector);
}

void ProcessorServer::prepareAll (juce::dsp::ProcessSpec spec)
{
    for (std::size_t i = 0; i < processors.size(); ++i)
        processors.at (processorOrder[i])->prepareToPlay (spec);
}
