// Change reports: direct callbacks bypass the lock; everything else is recorded and passed to the listener.
#include "ParameterManager.h"

#include <thread>

void ParameterManager::parameterChanged (const juce::String& parameterID, float newValue)
{
    // An ID not seen before gets a default record here, so it takes the locked path below.
    auto& record = paramTable[parameterID];

    if (record.hasDirectCallback)
    {
        if (ignoreChanges.load())
            return;

        if (record.directCallback)
            record.directCallback (newValue);

        return;
    }

    // The flag is read only after a failed attempt; a report that finds the lock free goes through
    // regardless.
    while (! lock.tryEnter())
    {
        if (ignoreChanges.load())
            return;

        std::this_thread::yield();
    }

    struct ReleaseOnExit
    {
        juce::CriticalSection& held;
        ~ReleaseOnExit() { held.exit(); }
    } release { lock };

    if (! changedIds.contains (parameterID))
        changedIds.add (parameterID);

    // Runs for repeated IDs too, with the lock still held; it is re-entrant, so the listener may
    // report another change from this thread.
    if (listener != nullptr)
        listener->parameterChanged (parameterID);
}
