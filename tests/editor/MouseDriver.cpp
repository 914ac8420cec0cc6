// Real mouse events for tests, with event times that the test controls.
#include "MouseDriver.h"

namespace
{
    // Apart enough for JUCE to see separate events, close enough for two clicks to make a double click.
    constexpr juce::int64 eventSpacingMilliseconds = 20;
}

MouseDriver::MouseDriver (juce::Component& windowToDrive)
    : window (windowToDrive),
      eventTime (juce::Time::currentTimeMillis())
{
    jassert (window.getPeer() != nullptr);
}

void MouseDriver::send (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    eventTime += eventSpacingMilliseconds;

    // As the native window does: components read the keys held, such as Alt, from the current modifiers.
    juce::ModifierKeys::currentModifiers = modifiers;

    if (auto* peer = window.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                eventTime);
}

void MouseDriver::moveTo (juce::Point<float> position)
{
    send (position, {});
}

void MouseDriver::press (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    moveTo (position);
    send (position, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier));
}

void MouseDriver::dragTo (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    send (position, modifiers.withFlags (juce::ModifierKeys::leftButtonModifier));
}

void MouseDriver::release (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    send (position, modifiers.withoutMouseButtons());
}

void MouseDriver::click (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    press (position, modifiers);
    release (position, modifiers);
}

void MouseDriver::doubleClick (juce::Point<float> position)
{
    click (position);
    click (position);
}

void MouseDriver::drag (juce::Point<float> from, juce::Point<float> to, int steps)
{
    press (from);

    for (int i = 1; i <= steps; ++i)
        dragTo (from + (to - from) * ((float) i / (float) steps));

    release (to);
}

void MouseDriver::waitOutDoubleClick()
{
    eventTime += juce::MouseEvent::getDoubleClickTimeout() + eventSpacingMilliseconds;
}
