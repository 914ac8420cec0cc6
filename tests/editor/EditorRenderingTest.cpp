// The editor's picture: the background, each knob at the frame its value selects, the buttons and the lamp, at
// full and at half size.
#include "EditorArt.h"
#include "EditorHarness.h"
#include "ImageComparison.h"

#include "core/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
    const int restingButtons[4] { 0, 0, 0, 0 };

    // Where the window's own drawing sits on top of the art: the selector's text and the resize grip.
    const juce::Rectangle<int> selectorArea = EditorArt::presetBoxBounds;
    const juce::Rectangle<int> cornerArea { 600 - 18, 670 - 18, 18, 18 };

    juce::Image snapshot (juce::Component& editor)
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    }

    /** The largest difference outside the areas the editor draws beyond the art. */
    int maxDifferenceOutsideOwnDrawing (const juce::Image& actual, const juce::Image& expected)
    {
        // Blank out the two areas in copies of both pictures, then compare everything.
        auto a = actual.createCopy();
        auto e = expected.createCopy();

        for (auto* picture : { &a, &e })
        {
            juce::Graphics g (*picture);
            g.setColour (juce::Colours::magenta);
            g.fillRect (selectorArea);
            g.fillRect (cornerArea);
        }

        return ImageComparison::maxChannelDifference (a, a.getBounds(), e, e.getBounds());
    }

    struct KnobPosition
    {
        const char* what;
        double position; // linear, 0 to 1, in the parameter's range; the drive switch uses its own table
        int frame;
    };

    // A hair is one step of the parameter's interval, the smallest change a host can make.
    const KnobPosition knobPositions[] {
        { "minimum", 0.0, 0 },
        { "one step above the minimum", -1.0, 1 },
        { "middle", 0.5, 64 },
        { "maximum", 1.0, 128 },
    };

    void setKnobsTo (EditorHarness& harness, const KnobPosition& position, int (&frames)[5])
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& parameter = harness.parameter (EditorArt::knobs[i].parameterId);
            const auto range = parameter.getNormalisableRange();
            const auto plain = position.position < 0.0 ? range.start + range.interval
                                                       : range.start + (float) position.position * (range.end - range.start);
            harness.setPlainValue (EditorArt::knobs[i].parameterId, plain);
            frames[i] = position.frame;
        }
    }
}

TEST (EditorRenderingTest, FullSizeWindowIsTheArtWithEveryKnobAtItsFrame)
{
    EditorHarness harness;
    auto& editor = harness.openAtFullSize();
    ASSERT_EQ (editor.getWidth(), 600);

    // The drive switch takes its three positions while the knobs take theirs.
    const float driveTypes[] { 4.0f, 5.0f, 6.0f, 6.0f };
    const int driveFrames[] { 0, 1, 2, 2 };

    for (size_t i = 0; i < std::size (knobPositions); ++i)
    {
        int frames[5] {};
        setKnobsTo (harness, knobPositions[i], frames);
        harness.setPlainValue (ParameterIds::driveType, driveTypes[i]);
        frames[4] = driveFrames[i];

        // The processor's default leaves the drive stage out, which lights the lamp.
        const auto expected = EditorArt::fullSizeWindow (frames, 1, restingButtons);

        // At scale 1 every picture is copied pixel for pixel, so the window must match the art exactly.
        EXPECT_EQ (maxDifferenceOutsideOwnDrawing (snapshot (editor), expected), 0) << knobPositions[i].what;
    }
}

TEST (EditorRenderingTest, HalfSizeWindowShowsTheSameFramesScaledDown)
{
    EditorHarness harness;
    harness.writeStoredRatio ("0.5");
    auto& editor = harness.open();
    ASSERT_EQ (editor.getWidth(), 300);
    ASSERT_EQ (editor.getHeight(), 335);

    // Frames far enough apart to tell at half size; each is compared with all three references.
    const KnobPosition positions[] { knobPositions[0], knobPositions[2], knobPositions[3] };
    const float driveTypes[] { 4.0f, 5.0f, 6.0f };
    const int driveFrames[] { 0, 1, 2 };

    juce::Image references[3];
    juce::Image drawn[3];

    for (int i = 0; i < 3; ++i)
    {
        int frames[5] {};
        setKnobsTo (harness, positions[i], frames);
        frames[4] = driveFrames[i];
        harness.setPlainValue (ParameterIds::driveType, driveTypes[i]);
        references[i] = ImageComparison::halve (EditorArt::fullSizeWindow (frames, 1, restingButtons));
        drawn[i] = snapshot (editor);
    }

    for (const auto& knob : EditorArt::knobs)
    {
        // The knob's area at half size, shrunk to whole pixels inside it.
        const auto area = (knob.designBounds.toFloat() * 0.5f).reduced (1.0f).getSmallestIntegerContainer();

        for (int i = 0; i < 3; ++i)
        {
            const auto own = ImageComparison::meanChannelDifference (drawn[i], area, references[i], area);

            // The window's filter differs from a 2 x 2 average only at sharp edges: well under 4 levels on average.
            EXPECT_LT (own, 4.0) << knob.name << ", " << positions[i].what;

            for (int j = 0; j < 3; ++j)
                if (j != i)
                    EXPECT_LT (own, ImageComparison::meanChannelDifference (drawn[i], area, references[j], area))
                        << knob.name << " at the " << positions[i].what << " looks more like the "
                        << positions[j].what;
        }
    }
}

TEST (EditorRenderingTest, PressedPresetButtonsShowTheirBottomFrame)
{
    EditorHarness harness;
    auto& editor = harness.openAtFullSize();

    for (int i = 0; i < 4; ++i)
    {
        auto& button = dynamic_cast<juce::Button&> (harness.child (EditorArt::presetButtons[i].name));
        button.setState (juce::Button::buttonDown);

        int buttonFrames[4] { 0, 0, 0, 0 };
        buttonFrames[i] = 1;
        const int knobFrames[5] { 64, 64, 96, 64, 0 };
        const auto expected = EditorArt::fullSizeWindow (knobFrames, 1, buttonFrames);
        const auto drawn = snapshot (editor);
        const auto area = EditorArt::presetButtons[i].designBounds;

        EXPECT_EQ (ImageComparison::maxChannelDifference (drawn, area, expected, area), 0)
            << EditorArt::presetButtons[i].name;

        button.setState (juce::Button::buttonNormal);
        const auto rest = EditorArt::fullSizeWindow (knobFrames, 1, restingButtons);
        EXPECT_EQ (ImageComparison::maxChannelDifference (snapshot (editor), area, rest, area), 0)
            << EditorArt::presetButtons[i].name;
    }
}

TEST (EditorRenderingTest, LampFollowsThePowerParameterFromTheFirstPaint)
{
    const auto lampArea = EditorArt::powerLamp.designBounds;
    const int knobFrames[5] { 64, 64, 96, 64, 0 };

    EditorHarness harness;
    harness.setPlainValue (ParameterIds::power, 0.0f); // drive in, lamp dark, before the editor exists
    auto& editor = harness.openAtFullSize();

    EXPECT_FALSE (dynamic_cast<juce::Button&> (harness.child ("poweR Button")).getToggleState());

    for (const auto power : { 0.0f, 1.0f, 0.0f })
    {
        harness.setPlainValue (ParameterIds::power, power);
        const auto expected = EditorArt::fullSizeWindow (knobFrames, power > 0.5f ? 1 : 0, restingButtons);
        EXPECT_EQ (ImageComparison::maxChannelDifference (snapshot (editor), lampArea, expected, lampArea), 0)
            << "power " << power;
    }
}

TEST (EditorRenderingTest, BackgroundFillsTheWindowAtEverySize)
{
    // 450 x 503 is what a remembered width of 451 reopens at, a hair off the art's proportions.
    for (const auto& stored : { juce::String ("1.0"), juce::String ("0.5"), juce::String (451.0f / 600.0f) })
    {
        EditorHarness harness;
        harness.writeStoredRatio (stored);
        auto& editor = harness.open();
        const auto drawn = snapshot (editor);
        const auto width = editor.getWidth();
        const auto height = editor.getHeight();

        // The art's darkest panel border is well above black; any unpainted row or column would be black.
        const auto black = juce::Colours::black;
        for (const auto edge : { juce::Rectangle<int> (0, 0, width, 1), juce::Rectangle<int> (0, height - 1, width - 18, 1),
                                 juce::Rectangle<int> (0, 0, 1, height), juce::Rectangle<int> (width - 1, 0, 1, height - 18) })
            EXPECT_EQ (ImageComparison::countPixelsNear (drawn, edge, black, 2), 0)
                << "stored " << stored << ", " << width << " x " << height << ", edge at " << edge.toString();
    }
}
