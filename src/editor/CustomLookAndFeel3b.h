// The DriveType switch's look: three frames of 90 x 90, one per drive network (clean, medium, dirty).
#pragma once

#include "FilmStripLookAndFeel.h"

class CustomLookAndFeel3b : public FilmStripLookAndFeel
{
public:
    static constexpr int stripFrameSize = 90;
    static constexpr int stripSteps = 2;

    CustomLookAndFeel3b();
    ~CustomLookAndFeel3b() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel3b)
};
