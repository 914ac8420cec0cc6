// A push button drawn entirely from a two-frame picture: resting frame on top, pressed frame below.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DedazEruroziSimpleButton : public juce::Button
{
public:
    explicit DedazEruroziSimpleButton (const juce::String& name);
    ~DedazEruroziSimpleButton() override;

    /** Assigned once by the owner; an empty picture draws nothing but the button still takes clicks. */
    juce::Image buttonImage;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DedazEruroziSimpleButton)
};
