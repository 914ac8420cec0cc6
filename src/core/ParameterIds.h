// The six parameter IDs: the one place that spells them.
#pragma once

#include <juce_core/juce_core.h>

namespace ParameterIds
{
    inline const juce::String highBand { "highband" };
    inline const juce::String lowBand { "lowband" };
    inline const juce::String preDrive { "predrive" };
    inline const juce::String postGain { "postgain" };
    inline const juce::String driveType { "drivetype" };
    // Lower-case p, capital R, a blank: stored states and presets carry this exact ID.
    inline const juce::String power { "poweR power" };
}
