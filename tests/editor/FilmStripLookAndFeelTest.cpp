// The five film-strip looks: which frame each value selects and where and how large it is drawn.
#include "editor/CustomLookAndFeel.h"
#include "editor/CustomLookAndFeel2.h"
#include "editor/CustomLookAndFeel2b.h"
#include "editor/CustomLookAndFeel3.h"
#include "editor/CustomLookAndFeel3b.h"

#include "ImageComparison.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
    // One row per look. The row holds a way to make the look instead of the look itself, so each
    // test builds a fresh one when it runs and no look is created while the static table is
    // initialised.
    struct StripCase
    {
        // Becomes the last part of the generated test name, so it must be unique in the table and
        // use only letters, digits and underscores.
        const char* name;
        std::function<std::unique_ptr<FilmStripLookAndFeel>()> make;
        // Side of one square frame in pixels, at which it is drawn unscaled.
        int frameSize;
        // Counts the frame for the minimum too, so the range is divided into one step fewer: 129
        // frames make 128 steps.
        int numFrames;
        double minimum, maximum; // the range of the parameter the look draws in the editor
    };

    // Lets looks of different classes share one field type: the lambda returns the concrete
    // pointer as a pointer to the common base, whose virtual destructor later deletes the right
    // class.
    template <typename Look>
    std::function<std::unique_ptr<FilmStripLookAndFeel>()> factory()
    {
        return [] { return std::make_unique<Look>(); };
    }

    // With 129 frames, -15 to 15 dB moves on one frame every 30 / 128 = 0.234 dB. The three-frame
    // strip spans 4 to 6, so there each whole number has its own frame.
    const StripCase stripCases[] {
        { "HighBand", factory<CustomLookAndFeel>(), 180, 129, -15.0, 15.0 },
        { "LowBand", factory<CustomLookAndFeel2>(), 180, 129, -15.0, 15.0 },
        { "PreDrive", factory<CustomLookAndFeel2b>(), 90, 129, -48.0, 15.0 },
        { "PostGain", factory<CustomLookAndFeel3>(), 90, 129, -24.0, 24.0 },
        { "DriveType", factory<CustomLookAndFeel3b>(), 90, 3, 4.0, 6.0 },
    };

    /** Paints a rotary slider with look into a transparent picture of the given size. */
    juce::Image paintSlider (juce::LookAndFeel& look, double minimum, double maximum, double value,
                             juce::Rectangle<int> bounds, double skew = 1.0)
    {
        // Without a text box the rotary area gets the full bounds, which the pixel comparisons
        // count on.
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        // An interval of 0 turns snapping off, so the look receives the value as passed. The range
        // has to come before the value, because setValue clamps to the current range and a new
        // slider would turn -15 into 0.
        slider.setRange (minimum, maximum, 0.0);
        slider.setSkewFactor (skew);
        slider.setValue (value, juce::dontSendNotification);
        slider.setLookAndFeel (&look);
        slider.setBounds (bounds);

        // Starts fully transparent, so any pixel with alpha afterwards was painted by the slider.
        // Only the size of the bounds matters, as painting uses the slider's own coordinates.
        juce::Image picture (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        {
            // The inner scope ends the graphics context before the picture is handed back for
            // reading.
            juce::Graphics g (picture);
            slider.paintEntireComponent (g, false);
        }
        // The caller owns the look and the slider only refers to it, so the link is dropped before
        // the slider goes.
        slider.setLookAndFeel (nullptr);
        return picture;
    }

    // Frames are stacked from top to bottom: frame 2 of a 90 pixel strip starts at y = 180.
    juce::Rectangle<int> frameArea (int frame, int frameSize)
    {
        return { 0, frame * frameSize, frameSize, frameSize };
    }

    const char notAPicture[] = "not a picture";

    // Hands over bytes without any image header, so decoding yields a null image. The array is
    // static and therefore outlives every look that reads it.
    struct BrokenStripLook : FilmStripLookAndFeel
    {
        BrokenStripLook() : FilmStripLookAndFeel (notAPicture, (int) sizeof (notAPicture), 90, 128) {}
    };

    class FilmStripLookAndFeelTest : public ::testing::TestWithParam<StripCase>
    {
    };
}

// The other parameterised tests cut their expected frames out of the strip with these numbers, so
// a strip of another size would make their failures misleading.
TEST_P (FilmStripLookAndFeelTest, StripHasTheFrameCountAndSizeTheLookAssumes)
{
    const auto& strip = GetParam();
    const auto look = strip.make();

    // Stops here on a null image, whose width and height of 0 would only add more failures.
    ASSERT_TRUE (look->getFilmStrip().isValid());
    EXPECT_EQ (look->getFrameSize(), strip.frameSize);
    EXPECT_EQ (look->getNumFrames(), strip.numFrames);
    EXPECT_EQ (look->getFilmStrip().getWidth(), strip.frameSize);
    EXPECT_EQ (look->getFilmStrip().getHeight(), strip.frameSize * strip.numFrames);
}

// Expects frame = ceil(position * steps), with a small tolerance. For 128 steps, 0.999 of a step
// gives frame 1 and 1.001 gives frame 2. Noise of 3e-8 above the middle must be ignored while 1e-5
// above the minimum must count, so a tolerance in the look has to lie between those two.
TEST_P (FilmStripLookAndFeelTest, ValueSelectsTheCeilingOfItsLinearPosition)
{
    const auto& strip = GetParam();
    const auto look = strip.make();
    const auto steps = strip.numFrames - 1;
    const auto span = strip.maximum - strip.minimum;

    // The position is a fraction of the range, 0 to 1, which lets the same rows serve every strip.
    struct Case { const char* what; double position; int frame; };
    // A hair is 1e-5 of the range, finer than the finest step of any parameter (0.001 in 63 dB); noise of
    // single-precision snapping (1e-8 of the range) is no movement and keeps the frame.
    const Case cases[] {
        { "minimum", 0.0, 0 },
        { "float noise above the minimum", 1.0e-8, 0 },
        { "a hair above the minimum", 1.0e-5, 1 },
        { "just below the first step", (1.0 - 1.0e-3) / steps, 1 },
        { "just above the first step", (1.0 + 1.0e-3) / steps, 2 },
        { "float noise above the middle", 0.5 + 3.0e-8, steps / 2 },
        { "middle", 0.5, steps / 2 },
        { "a hair below the maximum", 1.0 - 1.0e-5, steps },
        { "maximum", 1.0, steps },
    };

    for (const auto& c : cases)
        EXPECT_EQ (look->frameForValue (strip.minimum + c.position * span, strip.minimum, strip.maximum),
                   juce::jmin (c.frame, steps))
            << strip.name << ", " << c.what;
}

TEST_P (FilmStripLookAndFeelTest, DrawsExactlyTheSelectedFrameAtTheBoundsTopLeft)
{
    const auto& strip = GetParam();
    const auto look = strip.make();
    const auto steps = strip.numFrames - 1;
    const auto size = strip.frameSize;
    const auto& filmStrip = look->getFilmStrip();

    // The expected frames follow the same ceiling rule, here checked through a real slider and its
    // painting instead of by calling frameForValue.
    struct Case { const char* what; double position; int frame; };
    const Case cases[] {
        { "minimum", 0.0, 0 },
        { "a hair above the minimum", 1.0e-5, 1 },
        { "middle", 0.5, steps / 2 },
        { "maximum", 1.0, steps },
    };

    for (const auto& c : cases)
    {
        // Neighbouring frames must differ, or a wrong frame could not be told from the right one.
        if (c.frame > 0)
            ASSERT_GT (ImageComparison::maxChannelDifference (filmStrip, frameArea (c.frame, size), filmStrip,
                                                              frameArea (c.frame - 1, size)), 0)
                << strip.name << ": frames " << c.frame - 1 << " and " << c.frame << " are identical";

        const auto drawn = paintSlider (*look, strip.minimum, strip.maximum,
                                        strip.minimum + c.position * (strip.maximum - strip.minimum),
                                        { 0, 0, size, size });

        // A copy at scale 1 onto transparent pixels reproduces the source exactly.
        EXPECT_EQ (ImageComparison::maxChannelDifference (drawn, { 0, 0, size, size }, filmStrip,
                                                          frameArea (c.frame, size)), 0)
            << strip.name << ", " << c.what << ": expected frame " << c.frame;
    }
}

// The extra 70 and 50 pixels differ, so centring, stretching or swapping width and height would
// all show up.
TEST_P (FilmStripLookAndFeelTest, LargerBoundsStillGetOneUnscaledFrameAtTheTopLeft)
{
    const auto& strip = GetParam();
    const auto look = strip.make();
    const auto size = strip.frameSize;
    const auto drawn = paintSlider (*look, strip.minimum, strip.maximum, strip.maximum,
                                    { 0, 0, size + 70, size + 50 });

    // The maximum selects the last frame, which also proves that drawing reaches the very end of
    // the strip.
    EXPECT_EQ (ImageComparison::maxChannelDifference (drawn, { 0, 0, size, size }, look->getFilmStrip(),
                                                      frameArea (strip.numFrames - 1, size)), 0);
    // This column runs the full height and includes the corner; with the strip below the frame it
    // covers everything outside the frame.
    EXPECT_EQ (ImageComparison::countVisiblePixels (drawn, { size, 0, 70, size + 50 }), 0);
    EXPECT_EQ (ImageComparison::countVisiblePixels (drawn, { 0, size, size, 50 }), 0);
}

// The lambda replaces the numeric suffix of each test with the row's name, so a failure names its
// strip.
INSTANTIATE_TEST_SUITE_P (FiveStrips, FilmStripLookAndFeelTest, ::testing::ValuesIn (stripCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (FilmStripFrameTest, SkewedRangeStillSelectsByLinearPosition)
{
    // The parameter's skew moves the slider's proportional position, but the strip is laid out linearly.
    CustomLookAndFeel2b look;
    // -16.5 is 31.5 of 63 dB above the minimum, exactly half, hence frame 64. The slider's
    // proportional position would be 0.5 to the power 0.25, about 0.84, and would give frame 108.
    const auto drawn = paintSlider (look, -48.0, 15.0, -16.5, { 0, 0, 90, 90 }, 0.25);

    EXPECT_EQ (ImageComparison::maxChannelDifference (drawn, { 0, 0, 90, 90 }, look.getFilmStrip(),
                                                      frameArea (64, 90)), 0);
}

// With two steps over 4 to 6, the value 5 lies at 0.5 and 0.5 * 2 is exactly frame 1.
TEST (FilmStripFrameTest, SwitchPositionsShowFramesZeroOneAndTwo)
{
    CustomLookAndFeel3b look;

    for (auto [driveType, frame] : { std::pair { 4.0, 0 }, { 5.0, 1 }, { 6.0, 2 } })
    {
        const auto drawn = paintSlider (look, 4.0, 6.0, driveType, { 0, 0, 90, 90 });
        EXPECT_EQ (ImageComparison::maxChannelDifference (drawn, { 0, 0, 90, 90 }, look.getFilmStrip(),
                                                          { 0, frame * 90, 90, 90 }), 0)
            << "drive type " << driveType;
    }
}

// Painting with a null strip must leave the picture untouched and must not fail.
TEST (FilmStripFrameTest, StripThatFailsToDecodeDrawsNothing)
{
    BrokenStripLook look;
    EXPECT_FALSE (look.getFilmStrip().isValid());

    const auto drawn = paintSlider (look, 0.0, 1.0, 0.5, { 0, 0, 90, 90 });
    EXPECT_EQ (ImageComparison::countVisiblePixels (drawn, { 0, 0, 90, 90 }), 0);
}

TEST (FilmStripFrameTest, ParameterBoundKnobsShowTheFrameOfTheirGridValue)
{
    // Parameters snap in single precision: 0 on a 0.001 grid from -15 becomes about 1e-6, which must still show
    // the middle frame, while one real step above the minimum must show the first frame after it.
    struct Case { float start, end, interval; float value; int frame; };
    // One 0.001 step above -48 is 0.001 / 63 * 128 = 0.002 of a frame step, which still rounds up
    // to frame 1.
    const Case cases[] {
        { -15.0f, 15.0f, 0.001f, 0.0f, 64 },
        { -15.0f, 15.0f, 0.001f, -14.999f, 1 },
        { -15.0f, 15.0f, 0.001f, 15.0f, 128 },
        { -48.0f, 15.0f, 0.001f, -16.5f, 64 },
        { -48.0f, 15.0f, 0.001f, -47.999f, 1 },
        { -24.0f, 24.0f, 0.1f, 0.0f, 64 },
        { -24.0f, 24.0f, 0.1f, -23.9f, 1 },
    };

    // One look serves all the ranges, since the frame depends on the slider's own limits.
    CustomLookAndFeel3 look;

    for (const auto& c : cases)
    {
        // Declared before the slider and the attachment, so it is destroyed last and the
        // attachment never refers to a dead parameter.
        juce::AudioParameterFloat parameter (juce::ParameterID { "knob", 1 }, "Knob",
                                             juce::NormalisableRange<float> (c.start, c.end, c.interval), c.value);
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        // Copies the parameter's range and current value into the slider, so the value passes
        // through the parameter's single-precision snapping as it does in real use.
        juce::SliderParameterAttachment attachment (parameter, slider);
        slider.setLookAndFeel (&look);
        slider.setBounds (0, 0, 90, 90);

        juce::Image drawn (juce::Image::ARGB, 90, 90, true);
        {
            juce::Graphics g (drawn);
            slider.paintEntireComponent (g, false);
        }
        slider.setLookAndFeel (nullptr);

        EXPECT_EQ (ImageComparison::maxChannelDifference (drawn, { 0, 0, 90, 90 }, look.getFilmStrip(),
                                                          frameArea (c.frame, 90)), 0)
            << c.value << " in " << c.start << " to " << c.end << " by " << c.interval << " (slider holds "
            << juce::String (slider.getValue(), 9) << ")";
    }
}
