// Frame choice and drawing of the preset push buttons.
#include "DedazEruroziSimpleButton.h"

DedazEruroziSimpleButton::DedazEruroziSimpleButton (const juce::String& name)
    : juce::Button (name)
{
}

DedazEruroziSimpleButton::~DedazEruroziSimpleButton() = default;

void DedazEruroziSimpleButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    if (! buttonImage.isValid())
        return;

    const auto frameWidth = buttonImage.getWidth();
    const auto frameHeight = buttonImage.getHeight() / 2;
    const auto frame = shouldDrawButtonAsDown ? 1 : 0;

    // The icon fills the upper half only; the empty lower half still belongs to the button and takes clicks,
    // which gives the small icons a larger target.
    g.drawImage (buttonImage, 0, 0, getWidth(), getHeight() / 2, 0, frame * frameHeight, frameWidth, frameHeight, false);
}
