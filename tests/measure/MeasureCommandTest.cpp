// The measuring command as users run it: pictures of the promised size, and an error for every bad request.
#include "BuildPaths.h"
#include "render/ChildCommand.h"
#include "render/RenderFixtures.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    // Every test below starts this executable as a child process, so the checks can rest only on
    // its exit status, its output and the files it leaves behind.
    const juce::String measure (DIRAZOZU2_MEASURE_BINARY);
}

TEST (MeasureCommandTest, WritesALegiblePictureOfEachMeasurement)
{
    RenderFixtures::ScratchFolder scratch;

    // One panel is 1000 pixels wide, and the height is 560 for any number of panels. A drive
    // picture has a transfer panel, a harmonics panel and one spectrum per quality, so one quality
    // gives 3000 and two give 4000.
    const struct { juce::StringArray arguments; int width, height; } cases[] {
        { { "tone", "--vary", "highband=-15,0,15", "-o", "tone.png" }, 1000, 560 },
        { { "tone", "--set", "lowband=6", "-o", "tone.png" }, 1000, 560 },
        { { "tone", "--vary", "highband=-6,6", "--rates", "22050,96000", "-o", "tone.png" }, 1000, 560 },
        // Transfer curve, harmonics and the whole spectrum; two qualities get a spectrum panel each.
        { { "drive", "--level", "-3", "--vary", "drivetype=4,5,6", "-o", "drive.png" }, 3000, 560 },
        { { "drive", "--quality", "standard,high", "-o", "drive.png" }, 4000, 560 },
    };

    for (const auto& c : cases)
    {
        const auto result = ChildCommand::run (measure, c.arguments, scratch.get());
        // Stops the test at a failed run. The three tone cases share tone.png, so going on could
        // load the picture that an earlier case left in the folder.
        ASSERT_EQ (result.exitStatus, 0) << c.arguments.joinIntoString (" ") << "\n" << result.output;

        // The picture's name is read from the last argument, so a new case must end with its
        // output name.
        const auto image = juce::ImageFileFormat::loadFrom (scratch / c.arguments[c.arguments.size() - 1]);
        ASSERT_TRUE (image.isValid()) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }
}

TEST (MeasureCommandTest, TheCurvesFollowTheSettings)
{
    RenderFixtures::ScratchFolder scratch;
    ASSERT_EQ (ChildCommand::run (measure, { "tone", "--set", "highband=-15", "-o", "cut.png" }, scratch.get()).exitStatus, 0);
    ASSERT_EQ (ChildCommand::run (measure, { "tone", "--set", "highband=15", "-o", "boost.png" }, scratch.get()).exitStatus, 0);

    // The titles name the settings, so compare only the plot area below them.
    const auto cut = juce::ImageFileFormat::loadFrom (scratch / "cut.png");
    const auto boost = juce::ImageFileFormat::loadFrom (scratch / "boost.png");
    // Rows 60 to 559 of a 1000 by 560 picture hold 500,000 pixels, so the bound of 500 is one in a
    // thousand. If cut.png did not load, its height is 0, nothing is counted and the check fails.
    int differing = 0;
    for (int y = 60; y < cut.getHeight(); ++y)
        for (int x = 0; x < cut.getWidth(); ++x)
            differing += cut.getPixelAt (x, y) != boost.getPixelAt (x, y) ? 1 : 0;

    // Two 2-pixel curves that part over the top two octaves differ in far more pixels than this.
    EXPECT_GT (differing, 500);
}

TEST (MeasureCommandTest, EveryBadRequestEndsWithAClearErrorAndNoPicture)
{
    RenderFixtures::ScratchFolder scratch;

    // Each message is a fragment that must occur somewhere in the output. In the --rates cases the
    // first rate is acceptable and the second is not, so the command has to check the whole list.
    const struct { juce::StringArray arguments; const char* message; } cases[] {
        { { "-o", "x.png" }, "tone or drive" },
        { { "noise", "-o", "x.png" }, "unknown measurement" },
        { { "tone" }, "--output" },
        { { "tone", "-o", "x.jpg" }, "must be a .png" },
        { { "tone", "--vary", "treble=1,2", "-o", "x.png" }, "unknown parameter ID \"treble\"" },
        { { "tone", "--vary", "highband=", "-o", "x.png" }, "at least one value" },
        { { "tone", "--set", "highband=loud", "-o", "x.png" }, "is not a number" },
        { { "tone", "--preset", "missing.rcp", "-o", "x.png" }, "does not exist" },
        { { "drive", "--level", "loud", "-o", "x.png" }, "--level needs" },
        { { "drive", "--frequency", "30000", "-o", "x.png" }, "--frequency needs" },
        { { "tone", "drive", "-o", "x.png" }, "one of tone or drive" },
        { { "tone", "--rates", "48000,8000", "-o", "x.png" }, "--rates needs sample rates from 22050" },
        { { "tone", "--rates", "48000,fast", "-o", "x.png" }, "--rates needs sample rates from 22050" },
        { { "drive", "--quality", "best", "-o", "x.png" }, "--quality needs standard or high" },
    };

    for (const auto& c : cases)
    {
        // The cases share one folder, so a picture written by one bad request would also fail the
        // cases after it. EXPECT is used throughout, so one wrong answer does not hide the rest.
        const auto result = ChildCommand::run (measure, c.arguments, scratch.get());
        const auto context = c.arguments.joinIntoString (" ") + "\n" + result.output;
        EXPECT_EQ (result.exitStatus, 1) << context;
        EXPECT_TRUE (result.output.contains (c.message)) << context;
        EXPECT_FALSE ((scratch / "x.png").exists()) << context;
    }
}
