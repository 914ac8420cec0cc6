// Message loop steps for tests: the build disables modal loops, so JUCE's own dispatch step is called directly.
#include "MessagePump.h"

#include <juce_events/juce_events.h>

namespace juce
{
    // JUCE's platform step of its message loop; runDispatchLoopUntil, which wraps it, needs modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace MessagePump
{
    bool runUntil (const std::function<bool()>& condition, int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        for (;;)
        {
            if (condition != nullptr && condition())
                return true;

            if (juce::Time::getMillisecondCounterHiRes() >= end)
                return condition == nullptr;

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
    }

    void run (int milliseconds)
    {
        runUntil (nullptr, milliseconds);
    }
}
