// The graph walk of a unit: processing, preparation and message routing through its children.
#include "ProcessorBase.h"

ProcessorBase::ProcessorBase (bool local, bool childrenOn, bool localBeforeChildren)
    : localEnabled (local), childrenEnabled (childrenOn), localFirst (localBeforeChildren)
{
}

void ProcessorBase::prepareToPlay (juce::dsp::ProcessSpec spec)
{
    blockSize = (int) spec.maximumBlockSize;
    sampleRate = (int) spec.sampleRate; // truncated: 44100.9 Hz is recorded as 44100
    numChannels = (int) spec.numChannels;

    for (std::size_t i = 0; i < children.size(); ++i)
        children.at (childOrder[i])->prepareToPlay (spec);
}

void ProcessorBase::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector)
{
    if (localFirst)
    {
        if (localEnabled)
            processLocal (buffer, midi, selector);

        if (childrenEnabled)
            processChildren (buffer, midi, selector);
    }
    else
    {
        if (childrenEnabled)
            processChildren (buffer, midi, selector);

        if (localEnabled)
            processLocal (buffer, midi, selector);
    }
}

void ProcessorBase::processChildren (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int selector)
{
    for (std::size_t i = 0; i < children.size(); ++i)
        children.at (childOrder[i])->processBlock (buffer, midi, selector);
}

void ProcessorBase::routeMessage (Message& message)
{
    ++message.cursor;

    if (localEnabled)
        routeLocalMessage (message);

    // The local handler may have moved the cursor anywhere, so check both ends before reading.
    if (message.cursor < 0 || (std::size_t) message.cursor >= message.address.size())
        return;

    const auto child = children.find (message.address[(std::size_t) message.cursor]);

    if (child != children.end())
        child->second->routeMessage (message);
}

bool ProcessorBase::attachChild (const std::string& childName, ProcessorBase& child)
{
    if (children.count (childName) != 0)
        return false;

    child.name = childName;
    children.emplace (childName, &child);
    childOrder.push_back (childName);
    return true;
}
