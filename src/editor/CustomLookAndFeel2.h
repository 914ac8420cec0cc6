// The LowBand knob's look: 129 frames of 180 x 180 from the low band knob strip.
#pragma once

#include "FilmStripLookAndFeel.h"

class CustomLookAndFeel2 : public FilmStripLookAndFeel
{
public:
    static constexpr int stripFrameSize = 180;
    static constexpr int stripSteps = 128;

    CustomLookAndFeel2();
    ~CustomLookAndFeel2() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2)
};
