// Draws a rotary slider as one frame of a vertical film strip of pre-rendered knob pictures.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FilmStripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~FilmStripLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** The frame shown for a value: the ceiling of the plain linear position times the number of steps, so
        that only the exact minimum shows the first frame and any movement away from it is visible at once. */
    int frameForValue (double value, double minimum, double maximum) const noexcept;

    /** The linear position is taken to this resolution before the ceiling. Parameters snap their values in single
        precision, which leaves 0 dB on a 0.001 dB grid a millionth of a dB high: enough for a bare ceiling to show
        the frame after the middle one. The finest step of any parameter is far coarser (0.001 in 63 dB). */
    static constexpr double positionResolution = 1.0e-6;

    int getFrameSize() const noexcept { return frameSize; }
    int getNumFrames() const noexcept { return steps + 1; }
    const juce::Image& getFilmStrip() const noexcept { return filmStrip; }

protected:
    /** frameSize is the side of each square frame; steps is the number of frames after the first. Both are
        the strip's design, not read from the picture, so a picture of the wrong size cannot shift frames. */
    FilmStripLookAndFeel (const void* pngData, int pngSize, int frameSize, int steps);

private:
    juce::Image filmStrip;
    const int frameSize;
    const int steps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripLookAndFeel)
};
