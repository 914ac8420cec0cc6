// Frame choice and drawing of the power lamp.
#include "Retrotogglebutton.h"

Retrotogglebutton::Retrotogglebutton (const juce::String& name)
    : juce::ToggleButton (name)
{
}

Retrotogglebutton::~Retrotogglebutton() = default;

void Retrotogglebutton::paintButton (juce::Graphics& g, bool, bool)
{
    if (! buttonImage.isValid())
        return;

    const auto frameWidth = buttonImage.getWidth();
    const auto frameHeight = buttonImage.getHeight() / 2;

    // Only the state shows, never the press: the lamp changes when the click has flipped it, like a real one.
    const auto frame = getToggleState() ? 1 : 0;

    // Drawn at the picture's own frame size, clipped rather than fitted if the bounds are smaller.
    g.drawImage (buttonImage, 0, 0, frameWidth, frameHeight, 0, frame * frameHeight, frameWidth, frameHeight, false);
}
