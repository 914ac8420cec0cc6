// The checks a strict host applies to a built plug-in, each one runnable alone by name.
#pragma once

#include "HostedPlugin.h"
#include "RealtimeCallCounter.h"
#include "ValidationReport.h"

#include <functional>
#include <map>
#include <vector>

class PluginValidator
{
public:
    PluginValidator (HostedPlugin& pluginToCheck, ValidationReport& reportToWrite);

    /** The names of every check, in the order run() runs them. */
    juce::StringArray getCheckNames() const;

    /** Runs the named checks (all when empty); call on the message thread. Returns false for an unknown name. */
    bool run (const juce::StringArray& checkNames);

private:
    struct Check
    {
        juce::String name;
        std::function<void()> run;
    };

    // Outcome of rendering some blocks: what went wrong, first occurrence only, and the callback's forbidden calls.
    struct Rendering
    {
        juce::String signalFault;
        RealtimeCalls calls;
        juce::AudioBuffer<float> output;
    };

    void checkIdentity();
    void checkBusLayouts();
    void checkProcessingMatrix();
    void checkSubBlockAutomation();
    void checkAutomationFromSecondThread();
    void checkStateRoundTrip();
    void checkStateRestoreIntoFreshInstance();
    void checkStateFromBackgroundThreadWhileEditorAndAudioRun();
    void checkEditorWhileProcessing();
    void checkLifecycle();

    std::unique_ptr<juce::AudioPluginInstance> createPrepared (double sampleRate, int blockSize);
    void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);
    void randomiseParameters (juce::AudioProcessor& instance, juce::Random& random);
    /** Random settings, then one block so that the plug-in has received them. Needs a prepared instance. */
    void deliverRandomSettings (juce::AudioProcessor& instance, juce::Random& random);

    /** Renders input in blocks whose lengths come from nextLength (0 allowed), calling beforeBlock first. */
    Rendering render (juce::AudioProcessor& instance, const juce::AudioBuffer<float>& input,
                      const std::function<int()>& nextLength, const std::function<void (int)>& beforeBlock = {});

    void expectRealtimeSafe (const RealtimeCalls& calls, const juce::String& where);
    juce::String describeSite (const RealtimeCallSite& site);

    static juce::AudioBuffer<float> makeInput (double sampleRate, double seconds, double silentSeconds = 0.0);
    static juce::String findSignalFault (const juce::AudioBuffer<float>& block, juce::int64 firstSample);
    static bool restoredAlike (juce::AudioProcessorParameter& restored, float sentValue, const juce::String& sentText);
    static juce::MemoryBlock getState (juce::AudioProcessor& instance);
    static bool displayAvailable();

    HostedPlugin& plugin;
    // Keeps the plug-in's code loaded at one address for the whole run, so calls can be attributed to it.
    std::unique_ptr<juce::AudioPluginInstance> residentInstance;
    std::map<std::uintptr_t, juce::String> siteNames;
    juce::StringArray reportedDependencySites;
    ValidationReport& report;
    std::vector<Check> checks;
};
