// Runs blocks of a looped input through a processor on its own thread, as a host's audio thread does, until stopped.
#pragma once

#include "RealtimeCallCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

class HostAudioThread
{
public:
    /** Starts at once; samples beyond outputBound or not finite count as a fault. */
    HostAudioThread (juce::AudioProcessor& processorToRun, const juce::AudioBuffer<float>& inputToLoop, int blockSize,
                     float outputBound);
    ~HostAudioThread();

    void stop();

    // Read these only after stop().
    const RealtimeCalls& getCalls() const noexcept { return calls; }
    const juce::String& getSignalFault() const noexcept { return fault; }
    int getBlocks() const noexcept { return blocks.load(); }

private:
    void loop();

    juce::AudioProcessor& processor;
    const juce::AudioBuffer<float>& input;
    juce::AudioBuffer<float> block;
    const float bound;
    RealtimeCalls calls;
    juce::String fault;
    std::atomic<int> blocks { 0 };
    std::atomic<bool> running { true };
    std::thread worker;
};
