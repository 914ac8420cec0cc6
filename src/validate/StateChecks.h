// Checks saving and restoring the plug-in's state: round trips, fresh instances, and restores from a background thread.
#pragma once

#include "CheckGroup.h"

class StateChecks : public CheckGroup
{
public:
    using CheckGroup::CheckGroup;

    std::vector<Check> getChecks() override;

private:
    void checkStateRoundTrip();
    void checkStateRestoreIntoFreshInstance();
    void checkStateFromBackgroundThreadWhileEditorAndAudioRun();

    static bool restoredAlike (juce::AudioProcessorParameter& restored, float sentValue, const juce::String& sentText);
};
