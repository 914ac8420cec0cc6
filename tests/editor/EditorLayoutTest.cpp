// The editor's children: names, kinds, looks, cursors, bounds, bindings and the order they are stacked in.
#include "EditorArt.h"
#include "EditorHarness.h"

#include "editor/CustomLookAndFeel.h"
#include "editor/CustomLookAndFeel2.h"
#include "editor/CustomLookAndFeel2b.h"
#include "editor/CustomLookAndFeel3.h"
#include "editor/CustomLookAndFeel3b.h"
#include "editor/DedazEruroziSimpleButton.h"
#include "editor/PresetLookAndFeel.h"
#include "editor/Retrotogglebutton.h"

#include <gtest/gtest.h>

#include <typeinfo>

// JUCE lists children from back to front, so this list is also the paint order. The corner must
// come last: a control stacked above it could cover the grip and take its clicks.
TEST (EditorLayoutTest, ChildrenAreStackedLaterOnTopWithTheCornerAboveAll)
{
    EditorHarness harness;
    auto& editor = harness.open();

    juce::StringArray stack;

    for (auto* child : editor.getChildren())
    {
        // The selector and the grip are recognised by type and get fixed labels, so their
        // component names play no part. Any other child goes in under its own name, so an
        // unexpected one shows up in the text.
        if (dynamic_cast<PresetBox*> (child) != nullptr)
            stack.add ("selector");
        else if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            stack.add ("corner");
        else
            stack.add (child->getName());
    }

    const juce::StringArray expected { "LowBand", "HighBand", "PreDrive", "PostGain", "DriveType", "selector",
                                       "Save Button", "Delete Button", "Previous Preset Button",
                                       "Next Preset Button", "poweR Button", "corner" };
    // Joining both lists makes a failure print the two whole orders side by side, and a missing,
    // extra or swapped child changes the text.
    EXPECT_EQ (stack.joinIntoString (", "), expected.joinIntoString (", "));
}

TEST (EditorLayoutTest, KnobsAreRotaryDragControlsDrawnByTheirStrips)
{
    EditorHarness harness;
    harness.open();

    // The reference member is fine because typeid yields an object that lives until the program
    // ends.
    struct Case { const char* name; const std::type_info& look; };
    const Case cases[] {
        { "HighBand", typeid (CustomLookAndFeel) },  { "LowBand", typeid (CustomLookAndFeel2) },
        { "PreDrive", typeid (CustomLookAndFeel2b) }, { "PostGain", typeid (CustomLookAndFeel3) },
        { "DriveType", typeid (CustomLookAndFeel3b) },
    };

    for (const auto& c : cases)
    {
        auto& slider = harness.slider (c.name);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag) << c.name;
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox) << c.name;
        EXPECT_TRUE (slider.isVisible()) << c.name;
        // typeid on a reference to a polymorphic class gives the dynamic type, so the look must be
        // exactly the listed class. A dynamic_cast would also accept a class derived from it.
        EXPECT_EQ (typeid (slider.getLookAndFeel()), c.look) << c.name;
        EXPECT_TRUE (slider.getMouseCursor() == juce::MouseCursor::NormalCursor) << c.name;
        EXPECT_TRUE (slider.getTooltip().isEmpty()) << c.name;
    }

    // PostGain alone carries a unit; the loop below makes sure that none of the other four knobs
    // has gained one.
    EXPECT_EQ (harness.slider ("PostGain").getTextValueSuffix(), " dB");

    for (const auto* name : { "HighBand", "LowBand", "PreDrive", "DriveType" })
        EXPECT_TRUE (harness.slider (name).getTextValueSuffix().isEmpty()) << name;
}

TEST (EditorLayoutTest, EveryControlIsBoundToItsParameter)
{
    EditorHarness harness;

    // Values away from every default, set before opening: the editor must show them at once.
    const std::pair<const char*, float> values[] { { "highband", 7.5f }, { "lowband", -4.25f }, { "predrive", -10.0f },
                                                   { "postgain", 3.5f }, { "drivetype", 5.0f } };
    for (const auto& [id, value] : values)
        harness.setPlainValue (id, value);
    harness.setPlainValue ("poweR power", 0.0f);

    harness.open();

    for (const auto& knob : EditorArt::knobs)
    {
        auto& slider = harness.slider (knob.name);
        const auto& parameter = harness.parameter (knob.parameterId);
        const auto range = parameter.getNormalisableRange();

        EXPECT_DOUBLE_EQ (slider.getMinimum(), range.start) << knob.name;
        EXPECT_DOUBLE_EQ (slider.getMaximum(), range.end) << knob.name;
        // The slider is compared with what the parameter reports, not with the literal set above,
        // so any rounding by the parameter affects both sides alike.
        EXPECT_DOUBLE_EQ (slider.getValue(), harness.plainValue (knob.parameterId)) << knob.name;

        // The attachment, not the editor, arms double-click and Alt-click with the parameter's default.
        EXPECT_TRUE (slider.isDoubleClickReturnEnabled()) << knob.name;
        // getDefaultValue() is normalised to 0 to 1 while the slider works in plain units, so the
        // default has to go through the range before the two can be compared.
        EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), range.convertFrom0to1 (parameter.getDefaultValue()))
            << knob.name;
    }

    // The parameter was set to 0 before opening, so the lamp must start switched off. The
    // reference cast throws if the child is not a button, which fails the test.
    EXPECT_FALSE (dynamic_cast<juce::Button&> (harness.child ("poweR Button")).getToggleState());
}

TEST (EditorLayoutTest, ButtonsAreImageButtonsWithAPointingHand)
{
    EditorHarness harness;
    harness.open();

    for (const auto& button : EditorArt::presetButtons)
    {
        auto& child = harness.child (button.name);
        // A pointer cast gives null for the wrong class, so the failure is reported with the
        // button's name.
        EXPECT_NE (dynamic_cast<DedazEruroziSimpleButton*> (&child), nullptr) << button.name;
        EXPECT_TRUE (child.getMouseCursor() == juce::MouseCursor::PointingHandCursor) << button.name;
        EXPECT_EQ (dynamic_cast<juce::Button&> (child).getButtonText(), button.name);
    }

    auto& lamp = harness.child ("poweR Button");
    EXPECT_NE (dynamic_cast<Retrotogglebutton*> (&lamp), nullptr);
    EXPECT_TRUE (lamp.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    auto& selector = harness.presetBox();
    EXPECT_EQ (typeid (selector.getLookAndFeel()), typeid (PresetLookAndFeel));
    EXPECT_TRUE (selector.getMouseCursor() == juce::MouseCursor::NormalCursor);
}

// Scaling is done by each child's transform and not by new bounds, so layout code can keep working
// in design coordinates at any window size.
TEST (EditorLayoutTest, ChildrenKeepDesignBoundsUnderOneScale)
{
    for (const auto& [stored, scale] : { std::pair { "1.0", 1.0f }, { "0.75", 0.75f }, { "0.5", 0.5f } })
    {
        EditorHarness harness;
        // The ratio is written before the editor opens, so the scale comes from the stored text
        // and not from a later resize.
        harness.writeStoredRatio (stored);
        harness.open();

        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> placements;

        for (const auto& control : EditorArt::knobs)
            placements.emplace_back (&harness.child (control.name), control.designBounds);
        for (const auto& control : EditorArt::presetButtons)
            placements.emplace_back (&harness.child (control.name), control.designBounds);
        placements.emplace_back (&harness.child (EditorArt::powerLamp.name), EditorArt::powerLamp.designBounds);
        placements.emplace_back (&harness.presetBox(), EditorArt::presetBoxBounds);

        for (const auto& [child, design] : placements)
        {
            // getBounds() leaves the transform out, so the same design rectangle is expected at
            // all three scales.
            EXPECT_EQ (child->getBounds(), design) << child->getName() << " at " << stored;

            // Where the child lands in the window: its design bounds times the scale (87, 169 at half size
            // lands on 43.5, 84.5).
            const auto shown = design.toFloat().transformedBy (child->getTransform());
            // Exact equality works because 1, 0.75 and 0.5 are exact in binary, and so are their
            // products with whole pixels: 87 x 0.75 is 65.25. Both axes must use the same factor,
            // even though at 0.75 the window is 502 high and not 502.5.
            EXPECT_EQ (shown, design.toFloat() * scale) << child->getName() << " at " << stored;
        }
    }
}
