// The plug-in's own message thread inside an LV2 host, which has none of JUCE's.
#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
    // JUCE's own dispatch step of its Linux message loop (juce_linux_Messaging.cpp), which JUCE's plug-in
    // wrappers call too: with true it dispatches what is waiting and returns false when nothing was; with false it
    // waits up to two seconds for a message or an event on a registered file descriptor. One thread at a time.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Runs JUCE's message loop for the plug-ins of this binary in a process whose host knows nothing of it: the
    parameter tree's timer and anything else posted to the message thread need one. Shared by every instance
    (through juce::SharedResourcePointer) and stopped while an editor is open, whose host then drives the loop from
    its own UI thread (HostDrivenMessageLoop). It never opens a display: a pedal board may have none. */
class PluginMessageThread : private juce::Thread
{
public:
    PluginMessageThread();
    ~PluginMessageThread() override;

    /** Starts the loop and returns once this thread is JUCE's message thread. */
    void start();

    /** Ends the loop and returns once the thread has stopped dispatching. */
    void stop();

    bool isRunning() const noexcept { return isThreadRunning(); }

private:
    void run() override;

    juce::WaitableEvent becameMessageThread;

    JUCE_DECLARE_NON_COPYABLE (PluginMessageThread)
};
