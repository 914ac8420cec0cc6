// The two image buttons: which frame they draw in which state, where and at what size, and their clicks.
#include "editor/DedazEruroziSimpleButton.h"
#include "editor/Retrotogglebutton.h"

#include "BinaryData.h"
#include "DesktopWindows.h"
#include "ImageComparison.h"
#include "MessagePump.h"
#include "MouseDriver.h"

#include <gtest/gtest.h>

namespace
{
    // The cache may return the same shared pixels for repeated calls with the same data, so the
    // tests treat these pictures as read-only.
    juce::Image picture (const void* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    // Paints in the component's own coordinates: a button placed at 100, 100 on the desktop still
    // starts at 0, 0 in the result.
    juce::Image paint (juce::Component& component)
    {
        juce::Image result (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (result);
        component.paintEntireComponent (g, false);
        return result;
    }

    // The strips hold two frames of equal height, one above the other. For a 60 x 120 strip, frame
    // 1 is the area from y = 60 to 120.
    juce::Rectangle<int> frameOf (const juce::Image& strip, int frame)
    {
        const auto height = strip.getHeight() / 2;
        return { 0, frame * height, strip.getWidth(), height };
    }

    /** A button alone in its own window, so that real mouse events can reach it. */
    template <typename ButtonType>
    struct ButtonWindow
    {
        // The button becomes a top-level window of its own, so the bounds are desktop coordinates.
        explicit ButtonWindow (juce::Rectangle<int> bounds)
        {
            DesktopWindows::allowOnBareDisplay();
            button.setBounds (bounds);
            button.addToDesktop (0);
            button.setVisible (true);
            // Gives the messages caused by opening the window a chance to be handled before a test
            // sends mouse events.
            MessagePump::run (50);
        }

        // Closes the window while the button is still a complete object, as members are destroyed
        // only after this body.
        ~ButtonWindow() { button.removeFromDesktop(); }

        ButtonType button { "Test Button" };
    };
}

TEST (SimpleButtonTest, RestAndHoverShowTheTopFrameAndPressShowsTheBottomOne)
{
    // At 60 x 120 the 60 x 60 frame is drawn at scale 1, which reproduces it exactly.
    const auto save = picture (BinaryData::save_button_png, BinaryData::save_button_pngSize);
    // If both frames looked alike, the comparisons below would pass whichever one was drawn.
    ASSERT_GT (ImageComparison::maxChannelDifference (save, frameOf (save, 0), save, frameOf (save, 1)), 0);

    DedazEruroziSimpleButton button ("Save Button");
    button.buttonImage = save;
    button.setBounds (0, 0, 60, 120);

    struct Case { const char* what; juce::Button::ButtonState state; int frame; };
    // Hover expects the same frame as rest, so only the pressed state may change the picture.
    for (const auto& c : { Case { "rest", juce::Button::buttonNormal, 0 }, Case { "hover", juce::Button::buttonOver, 0 },
                           Case { "pressed", juce::Button::buttonDown, 1 } })
    {
        // Sets the state directly, so this test needs neither a window nor a mouse.
        button.setState (c.state);
        const auto drawn = paint (button);
        EXPECT_EQ (ImageComparison::maxChannelDifference (drawn, { 0, 0, 60, 60 }, save, frameOf (save, c.frame)), 0)
            << c.what;
        // The frame fills only the upper half of the bounds, and nothing may be painted below it.
        EXPECT_EQ (ImageComparison::countVisiblePixels (drawn, { 0, 60, 60, 60 }), 0) << c.what;
    }
}

// The frame's proportions are not kept: at 40 x 100 it is drawn into 40 x 50, at 30 x 60 into 30 x
// 30.
TEST (SimpleButtonTest, FrameIsStretchedOverTheWidthAndTheUpperHalf)
{
    const auto next = picture (BinaryData::next_button_png, BinaryData::next_button_pngSize);
    DedazEruroziSimpleButton button ("Next Preset Button");
    button.buttonImage = next;

    for (const auto size : { juce::Point { 40, 100 }, juce::Point { 30, 60 } })
    {
        button.setBounds (0, 0, size.x, size.y);
        const auto drawn = paint (button);
        const auto upper = juce::Rectangle<int> (0, 0, size.x, size.y / 2);

        // The reference is the frame resampled to the same size by JUCE's best filter; the drawn frame may use a
        // cheaper one, which moves edge pixels but not the picture: a mean of 6 levels allows for that.
        const auto reference = next.getClippedImage (frameOf (next, 0))
                                   .rescaled (upper.getWidth(), upper.getHeight(), juce::Graphics::highResamplingQuality);
        // A mean is used because a maximum would fail on a single sharp edge pixel that the two
        // filters blend differently.
        EXPECT_LT (ImageComparison::meanChannelDifference (drawn, upper, reference, reference.getBounds()), 6.0)
            << size.x << " x " << size.y;
        // The height is written as the remainder, so the two halves would still cover the button
        // if its height were odd.
        EXPECT_EQ (ImageComparison::countVisiblePixels (drawn, { 0, size.y / 2, size.x, size.y - size.y / 2 }), 0)
            << size.x << " x " << size.y;
    }
}

// Unlike the push button, the lamp picks its frame from the toggle state alone. The pressed row
// expects frame 0 while off, so the lamp may not light up before the click is complete.
TEST (ToggleLampTest, StateSelectsTheFrameAndThePressShowsNothing)
{
    const auto lamp = picture (BinaryData::power_lamp_png, BinaryData::power_lamp_pngSize);
    ASSERT_GT (ImageComparison::maxChannelDifference (lamp, frameOf (lamp, 0), lamp, frameOf (lamp, 1)), 0);

    Retrotogglebutton button ("poweR Button");
    button.buttonImage = lamp;
    button.setBounds (0, 0, 30, 60);

    struct Case { const char* what; bool on; juce::Button::ButtonState state; int frame; };
    for (const auto& c : { Case { "off", false, juce::Button::buttonNormal, 0 },
                           Case { "off, pressed", false, juce::Button::buttonDown, 0 },
                           Case { "on", true, juce::Button::buttonNormal, 1 },
                           Case { "on, hovered", true, juce::Button::buttonOver, 1 } })
    {
        // The toggle state and the mouse state are set independently, which allows combinations
        // such as on and hovered without any click.
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.state);
        const auto drawn = paint (button);
        EXPECT_EQ (ImageComparison::maxChannelDifference (drawn, { 0, 0, 30, 30 }, lamp, frameOf (lamp, c.frame)), 0)
            << c.what;
        EXPECT_EQ (ImageComparison::countVisiblePixels (drawn, { 0, 30, 30, 30 }), 0) << c.what;
    }
}

// At 20 x 20 the lamp must show the top left 20 x 20 pixels of its 30 x 30 frame. The frame for on
// starts at y = 30, and all 20 rows are filled, not just the upper half.
TEST (ToggleLampTest, FrameIsClippedNotScaledInSmallerBounds)
{
    const auto lamp = picture (BinaryData::power_lamp_png, BinaryData::power_lamp_pngSize);
    Retrotogglebutton button ("poweR Button");
    button.buttonImage = lamp;
    button.setToggleState (true, juce::dontSendNotification);
    button.setBounds (0, 0, 20, 20);

    const auto drawn = paint (button);
    EXPECT_EQ (ImageComparison::maxChannelDifference (drawn, { 0, 0, 20, 20 }, lamp, { 0, 30, 20, 20 }), 0);
}

// Runs press and release as separate steps, so the picture and the click count can be checked
// while the button is held.
TEST (ImageButtonClickTest, PushButtonShowsPressedWhileHeldAndActsOnceOnRelease)
{
    ButtonWindow<DedazEruroziSimpleButton> window ({ 100, 100, 60, 120 });
    auto& button = window.button;
    const auto save = picture (BinaryData::save_button_png, BinaryData::save_button_pngSize);
    button.buttonImage = save;

    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    MouseDriver mouse (button);
    mouse.press ({ 30.0f, 30.0f });
    // Still 0 here, because the action belongs to the release and not to the press.
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (ImageComparison::maxChannelDifference (paint (button), { 0, 0, 60, 60 }, save, frameOf (save, 1)), 0);

    mouse.release ({ 30.0f, 30.0f });
    EXPECT_EQ (clicks, 1);
    // The pointer is still over the button after the release, which is fine because hover and rest
    // share the top frame.
    EXPECT_EQ (ImageComparison::maxChannelDifference (paint (button), { 0, 0, 60, 60 }, save, frameOf (save, 0)), 0);

    // The empty lower half is part of the button.
    mouse.waitOutDoubleClick();
    // y = 100 lies below the drawn frame, which ends at 60, so hit testing must follow the bounds
    // and not the visible pixels.
    mouse.click ({ 30.0f, 100.0f });
    EXPECT_EQ (clicks, 2);
}

// A null picture must affect painting only: clicks still reach the push button, and the lamp still
// toggles.
TEST (ImageButtonClickTest, ButtonsWithoutAPictureDrawNothingButStillWork)
{
    ButtonWindow<DedazEruroziSimpleButton> push ({ 100, 100, 30, 60 });
    int clicks = 0;
    push.button.onClick = [&] { ++clicks; };
    EXPECT_EQ (ImageComparison::countVisiblePixels (paint (push.button), { 0, 0, 30, 60 }), 0);

    MouseDriver pushMouse (push.button);
    pushMouse.click ({ 15.0f, 15.0f });
    EXPECT_EQ (clicks, 1);

    // Placed 100 pixels to the right, as the first window stays open until the test ends and must
    // not cover this one.
    ButtonWindow<Retrotogglebutton> lamp ({ 200, 100, 30, 60 });
    EXPECT_EQ (ImageComparison::countVisiblePixels (paint (lamp.button), { 0, 0, 30, 60 }), 0);

    MouseDriver lampMouse (lamp.button);
    // Clicks in the lower half first and in the upper half later, so both parts are shown to
    // toggle the lamp.
    lampMouse.click ({ 15.0f, 45.0f });
    EXPECT_TRUE (lamp.button.getToggleState());
    // Keeps the next click from being taken as the second half of a double click.
    lampMouse.waitOutDoubleClick();
    lampMouse.click ({ 15.0f, 15.0f });
    EXPECT_FALSE (lamp.button.getToggleState());
}
