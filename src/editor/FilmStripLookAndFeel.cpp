// Frame selection and drawing shared by every film-strip knob and switch.
#include "FilmStripLookAndFeel.h"

#include <cmath>

FilmStripLookAndFeel::FilmStripLookAndFeel (const void* pngData, int pngSize, int frameSizeToUse, int stepsToUse)
    : filmStrip (juce::ImageCache::getFromMemory (pngData, pngSize)), // decoded once, shared by every editor
      frameSize (frameSizeToUse),
      steps (stepsToUse)
{
}

FilmStripLookAndFeel::~FilmStripLookAndFeel() = default;

int FilmStripLookAndFeel::frameForValue (double value, double minimum, double maximum) const noexcept
{
    if (! (maximum > minimum))
        return 0;

    const auto linearPosition = (value - minimum) / (maximum - minimum);
    const auto resolvedPosition = std::round (linearPosition / positionResolution) * positionResolution;
    return juce::jlimit (0, steps, (int) std::ceil (resolvedPosition * steps));
}

void FilmStripLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int, float, float, float,
                                             juce::Slider& slider)
{
    if (! filmStrip.isValid())
        return;

    // The slider's own position follows the parameter's skew; the strip is laid out on the plain range.
    const auto frame = frameForValue (slider.getValue(), slider.getMinimum(), slider.getMaximum());

    // Always drawn at the frame's own size: the editor scales the whole window, never a single knob.
    g.drawImage (filmStrip, x, y, frameSize, frameSize, 0, frame * frameSize, frameSize, frameSize, false);
}
