// An on/off lamp drawn from a two-frame picture: off frame on top, lit frame below, at the picture's own size.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Retrotogglebutton : public juce::ToggleButton
{
public:
    explicit Retrotogglebutton (const juce::String& name);
    ~Retrotogglebutton() override;

    /** Assigned once by the owner; an empty picture draws nothing but the lamp still toggles. */
    juce::Image buttonImage;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Retrotogglebutton)
};
