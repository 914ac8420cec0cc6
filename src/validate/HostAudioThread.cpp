// The loop copies input into one reused block, so the thread itself makes no heap call while counting.
#include "HostAudioThread.h"

#include <cmath>

// The worker is declared last in the class, so the other members are built before loop() can touch
// them. The processor and input are held by reference and must outlive the thread.
HostAudioThread::HostAudioThread (juce::AudioProcessor& processorToRun, const juce::AudioBuffer<float>& inputToLoop,
                                  int blockSize, float outputBound)
    : processor (processorToRun), input (inputToLoop), block (inputToLoop.getNumChannels(), blockSize),
      bound (outputBound), worker ([this] { loop(); })
{
}

HostAudioThread::~HostAudioThread() { stop(); }

void HostAudioThread::stop()
{
    running = false;
    // A second call, such as the destructor's after an explicit stop(), finds nothing to join.
    // Joining also makes the plain calls and fault members readable by the caller.
    if (worker.joinable())
        worker.join();
}

void HostAudioThread::loop()
{
    juce::MidiBuffer midi;
    int position = 0;

    while (running)
    {
        const auto length = block.getNumSamples();
        // Wraps without a gap: with 24000 input samples and blocks of 512, the block starting at
        // 23552 takes 448 samples, then 64 from the start, and position becomes 64. The input must
        // not be empty.
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int i = 0; i < length; ++i)
                block.setSample (channel, i, input.getSample (channel, (position + i) % input.getNumSamples()));
        position = (position + length) % input.getNumSamples();

        {
            RealtimeCallCounter counter;
            processor.processBlock (block, midi);
            calls += counter.getCalls();
        }

        // The first fault is kept: once it is set, this condition ends the scan here and in later
        // blocks, while processing goes on.
        for (int channel = 0; channel < block.getNumChannels() && fault.isEmpty(); ++channel)
            for (int i = 0; i < length; ++i)
            {
                const auto sample = block.getSample (channel, i);
                // NaN compares false with the bound, so it needs the separate finite test.
                if (! std::isfinite (sample) || std::abs (sample) > bound)
                {
                    fault = "sample " + juce::String (sample) + " in block " + juce::String (blocks.load());
                    break;
                }
            }

        ++blocks;
    }
}
