// Real mouse events for tests: delivered to a window's peer, so they take JUCE's whole path to the components.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MouseDriver
{
public:
    /** window must be on the desktop (addToDesktop), which needs a display. */
    explicit MouseDriver (juce::Component& window);

    void moveTo (juce::Point<float> position);
    void press (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void dragTo (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void release (juce::Point<float> position, juce::ModifierKeys modifiers = {});

    void click (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void doubleClick (juce::Point<float> position);

    /** Presses at from, drags in steps to to, releases there. */
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 10);

    /** Lets the double-click interval pass, so the next click counts as a first click. */
    void waitOutDoubleClick();

private:
    void send (juce::Point<float> position, juce::ModifierKeys modifiers);

    juce::Component& window;
    juce::int64 eventTime;
};
