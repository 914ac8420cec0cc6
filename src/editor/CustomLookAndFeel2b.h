// The PreDrive knob's look: 129 frames of 90 x 90 from the drive knob strip.
#pragma once

#include "FilmStripLookAndFeel.h"

class CustomLookAndFeel2b : public FilmStripLookAndFeel
{
public:
    static constexpr int stripFrameSize = 90;
    static constexpr int stripSteps = 128;

    CustomLookAndFeel2b();
    ~CustomLookAndFeel2b() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel2b)
};
