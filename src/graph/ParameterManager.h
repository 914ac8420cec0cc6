// The graph's parameter-change hub: collects reported parameter IDs and forwards each report to one listener.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ParameterManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterChanged (const juce::String& parameterID) = 0;
    };

    /** What the manager knows of one parameter. Records made by change reports carry only defaults. */
    struct ParamData
    {
        juce::String name;
        juce::String label;
        juce::NormalisableRange<float> range;
        std::function<juce::String (float, int)> valueToText;
        std::function<float (const juce::String&)> textToValue;

        bool hasDirectCallback = false;
        std::function<void (float)> directCallback;
    };

    /** Anything the manager keeps alive for as long as it lives. */
    class OwnedObject
    {
    public:
        virtual ~OwnedObject() = default;
    };

    explicit ParameterManager (Listener* listenerToUse = nullptr) : listener (listenerToUse) {}

    /** May be called on any thread. Never waits inside the lock: it spins on a try-lock instead, and gives up
        as soon as ignoreChanges is set. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    std::atomic<bool> ignoreChanges { false };
    std::vector<std::unique_ptr<OwnedObject>> ownedObjects;
    std::unique_ptr<juce::AudioProcessorValueTreeState> ownedTreeState;
    juce::StringArray changedIds;
    std::map<juce::String, ParamData> paramTable;
    Listener* listener = nullptr;
    juce::CriticalSection lock;
};
