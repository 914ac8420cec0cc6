// The PostGain knob's look: 129 frames of 90 x 90 from the output knob strip.
#pragma once

#include "FilmStripLookAndFeel.h"

class CustomLookAndFeel3 : public FilmStripLookAndFeel
{
public:
    static constexpr int stripFrameSize = 90;
    static constexpr int stripSteps = 128;

    CustomLookAndFeel3();
    ~CustomLookAndFeel3() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3)
};
