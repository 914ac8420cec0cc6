// The base of each group of validator checks: the plug-in under test, the report, and what every check needs to drive it.
#pragma once

#include "HostedPlugin.h"
#include "RealtimeCallCounter.h"
#include "RealtimeCallJudge.h"
#include "ValidationReport.h"

#include <functional>
#include <vector>

class CheckGroup
{
public:
    struct Check
    {
        juce::String name;
        std::function<void()> run;
    };

    CheckGroup (HostedPlugin& pluginToCheck, ValidationReport& reportToWrite, RealtimeCallJudge& judgeToUse);
    virtual ~CheckGroup() = default;

    /** This group's checks, in the order they run. */
    virtual std::vector<Check> getChecks() = 0;

    static constexpr double typicalRate = 48000.0;
    static constexpr int typicalBlockSize = 512;
    // A stereo effect fed a signal near -6 dBFS has no business above +60 dBFS: only a runaway state gets there.
    static constexpr float outputBound = 1000.0f;

protected:
    // Outcome of rendering some blocks: what went wrong, first occurrence only, and the callback's forbidden calls.
    struct Rendering
    {
        juce::String signalFault;
        RealtimeCalls calls;
        juce::AudioBuffer<float> output;
    };

    std::unique_ptr<juce::AudioPluginInstance> createPrepared (double sampleRate, int blockSize);
    void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize) const;
    static void randomiseParameters (juce::AudioProcessor& instance, juce::Random& random);
    /** Random settings, then one block so that the plug-in has received them. Needs a prepared instance. */
    static void deliverRandomSettings (juce::AudioProcessor& instance, juce::Random& random);

    /** Renders input in blocks whose lengths come from nextLength (0 allowed), calling beforeBlock first. */
    static Rendering render (juce::AudioProcessor& instance, const juce::AudioBuffer<float>& input,
                             const std::function<int()>& nextLength, const std::function<void (int)>& beforeBlock = {});

    void expectRealtimeSafe (const RealtimeCalls& calls, const juce::String& where) { judge.judge (calls, where); }

    /** Fails unless a state the instance gave holds the drive quality this run asked for. */
    void expectQualityIn (const juce::AudioPluginInstance& instance, const juce::MemoryBlock& state, const juce::String& where);

    static juce::AudioBuffer<float> makeInput (double sampleRate, double seconds, double silentSeconds = 0.0);
    static juce::String findSignalFault (const juce::AudioBuffer<float>& block, juce::int64 firstSample);
    static juce::MemoryBlock getState (juce::AudioProcessor& instance);
    static juce::String describe (double sampleRate, int blockSize);
    static bool displayAvailable();
    /** Dispatches the message thread's events for a while, as a host's event loop would between callbacks. */
    static void pumpMessages (int milliseconds);

    HostedPlugin& plugin;
    ValidationReport& report;

private:
    RealtimeCallJudge& judge;
};
