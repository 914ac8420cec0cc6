// The six parameter IDs as JUCE strings, read from the parameter table that spells them.
#pragma once

#include "ParameterTable.h"

#include <juce_core/juce_core.h>

namespace ParameterIds
{
    inline const juce::String highBand { ParameterTable::parameters[ParameterTable::highBand].id };
    inline const juce::String lowBand { ParameterTable::parameters[ParameterTable::lowBand].id };
    inline const juce::String preDrive { ParameterTable::parameters[ParameterTable::preDrive].id };
    inline const juce::String postGain { ParameterTable::parameters[ParameterTable::postGain].id };
    inline const juce::String driveType { ParameterTable::parameters[ParameterTable::driveType].id };
    inline const juce::String power { ParameterTable::parameters[ParameterTable::power].id };
}
