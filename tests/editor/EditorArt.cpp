// The editor's expected picture, composed from the embedded art.
#include "EditorArt.h"

#include "BinaryData.h"

namespace EditorArt
{
    juce::Image picture (const char* resourceName)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceName, size);
        jassert (data != nullptr);
        return juce::ImageCache::getFromMemory (data, size);
    }

    juce::Image frame (const Control& control, int index)
    {
        const auto strip = picture (control.resourceName);
        return strip.getClippedImage ({ 0, index * control.frameSize, strip.getWidth(), control.frameSize });
    }

    juce::Image fullSizeWindow (const int (&knobFrames)[5], int lampFrame, const int (&buttonFrames)[4])
    {
        juce::Image window (juce::Image::ARGB, 600, 670, true);
        juce::Graphics g (window);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (picture ("background_png"), 0, 0);

        for (int i = 0; i < 5; ++i)
            g.drawImageAt (frame (knobs[i], knobFrames[i]), knobs[i].designBounds.getX(), knobs[i].designBounds.getY());

        g.drawImageAt (frame (powerLamp, lampFrame), powerLamp.designBounds.getX(), powerLamp.designBounds.getY());

        for (int i = 0; i < 4; ++i)
        {
            const auto& button = presetButtons[i];
            const auto upperHalf = button.designBounds.withHeight (button.designBounds.getHeight() / 2);
            g.drawImage (frame (button, buttonFrames[i]), upperHalf.toFloat());
        }

        return window;
    }
}
