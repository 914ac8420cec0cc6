// The editor under real mouse events: knobs return to defaults, drag inside host gestures, the PostGain bubble,
// the preset buttons and their overlaps, the power lamp, and controls following host automation.
#include "EditorArt.h"
#include "EditorHarness.h"
#include "MessagePump.h"
#include "MouseDriver.h"

#include "core/ParameterIds.h"
#include "presets/PresetFileDialogs.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace
{
    /** Records the host's view of gestures on each parameter. */
    struct GestureRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

        std::map<int, int> changes, begins, ends;
    };

    /** Answers every dialog with "cancel" and counts the requests. */
    struct CountingDialogs : PresetFileDialogs
    {
        explicit CountingDialogs (int& counter) : requests (counter) {}

        void choose (const Request&, Completion onChosen) override
        {
            ++requests;
            juce::MessageManager::callAsync ([onChosen] { onChosen (juce::File()); });
        }

        int& requests;
    };

    /** Records the glyphs a component draws, to read the text it shows. */
    struct GlyphRecorder : juce::LowLevelGraphicsSoftwareRenderer
    {
        using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

        void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
        {
            glyphs.add (glyphNumber);
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
        }

        juce::Array<int> glyphs;
    };

    /** The glyphs that drawing text in font puts on screen (blanks draw none). */
    juce::Array<int> visibleGlyphsOf (const juce::String& text, const juce::Font& font)
    {
        juce::Image canvas (juce::Image::ARGB, 400, 40, true);
        GlyphRecorder recorder (canvas);
        {
            juce::Graphics g (recorder);
            g.setFont (font);
            g.drawSingleLineText (text, 0, 30);
        }
        return recorder.glyphs;
    }

    juce::Point<float> centreOf (const EditorArt::Control& control)
    {
        return control.designBounds.toFloat().getCentre();
    }

    juce::Point<float> upperHalfOf (const juce::Rectangle<int>& bounds)
    {
        return { bounds.toFloat().getCentreX(), (float) bounds.getY() + (float) bounds.getHeight() * 0.25f };
    }

    juce::Point<float> lowerHalfOf (const juce::Rectangle<int>& bounds)
    {
        return { bounds.toFloat().getCentreX(), (float) bounds.getY() + (float) bounds.getHeight() * 0.75f };
    }

    class EditorInteractionTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            harness.openAtFullSize();
            harness.showOnDesktop();
            mouse = std::make_unique<MouseDriver> (harness.editor());
        }

        void TearDown() override
        {
            mouse.reset();
            harness.close();
        }

        /** Preset files Alpha, Bravo and Charlie beside the default one, listed and none selected. */
        void makePresets()
        {
            auto& manager = harness.processor.getPresetManager();

            // Each file names itself, as a saved preset does, so that loading it keeps its entry selected.
            for (const auto* name : { "Alpha", "Bravo", "Charlie" })
            {
                auto state = harness.processor.getValueTreeState().state.createCopy();
                state.setProperty (manager.currentPresetProperty, name, nullptr);
                state.setProperty (manager.presetModifiedProperty, false, nullptr);

                juce::MemoryOutputStream bytes;
                state.writeToStream (bytes);
                manager.presetDirectory.getChildFile (juce::String (name) + manager.presetExtension)
                    .replaceWithData (bytes.getData(), bytes.getDataSize());
            }

            auto& box = harness.presetBox();
            box.refreshMenu();
            MessagePump::run (50);
            ASSERT_EQ (box.getNumItems(), 4);
            EXPECT_EQ (box.getItemText (0), "Alpha");
            EXPECT_EQ (box.getItemText (3), "Default");
        }

        void selectPreset (int index)
        {
            auto& box = harness.presetBox();
            box.setSelectedItemIndex (index, juce::dontSendNotification);
            ASSERT_EQ (box.getSelectedItemIndex(), index);
        }

        /** Clicks, lets the queued preset load run, and leaves the double-click interval behind. */
        void clickAndSettle (juce::Point<float> position)
        {
            mouse->click (position);
            MessagePump::run (100);
            mouse->waitOutDoubleClick();
        }

        EditorHarness harness;
        std::unique_ptr<MouseDriver> mouse;
    };
}

TEST_F (EditorInteractionTest, DoubleClickAndAltClickReturnEveryKnobToItsDefault)
{
    for (const auto& knob : EditorArt::knobs)
    {
        auto& parameter = harness.parameter (knob.parameterId);
        const auto defaultValue = parameter.getNormalisableRange().convertFrom0to1 (parameter.getDefaultValue());
        const auto away = parameter.getNormalisableRange().end;
        ASSERT_NE (away, defaultValue) << knob.name;

        harness.setPlainValue (knob.parameterId, away);
        mouse->doubleClick (centreOf (knob));
        EXPECT_FLOAT_EQ (harness.plainValue (knob.parameterId), defaultValue) << knob.name << ", double-click";
        mouse->waitOutDoubleClick();

        harness.setPlainValue (knob.parameterId, away);
        mouse->click (centreOf (knob), juce::ModifierKeys::altModifier);
        EXPECT_FLOAT_EQ (harness.plainValue (knob.parameterId), defaultValue) << knob.name << ", Alt-click";
        mouse->waitOutDoubleClick();
    }
}

TEST_F (EditorInteractionTest, UpwardDragRaisesTheParameterInsideOneHostGesture)
{
    GestureRecorder host;
    harness.processor.addListener (&host);

    for (const auto& knob : EditorArt::knobs)
    {
        auto& parameter = harness.parameter (knob.parameterId);
        const auto index = parameter.getParameterIndex();
        harness.setPlainValue (knob.parameterId, parameter.getNormalisableRange().start);
        host.changes.clear();

        const auto from = centreOf (knob);
        mouse->drag (from, from.translated (0.0f, -120.0f));

        EXPECT_GT (harness.plainValue (knob.parameterId), parameter.getNormalisableRange().start) << knob.name;
        EXPECT_EQ (host.begins[index], 1) << knob.name;
        EXPECT_EQ (host.ends[index], 1) << knob.name;
        EXPECT_GT (host.changes[index], 0) << knob.name;
        mouse->waitOutDoubleClick();
    }

    harness.processor.removeListener (&host);
}

TEST_F (EditorInteractionTest, OnlyPostGainShowsAValueBubbleWhileDragged)
{
    for (const auto& knob : EditorArt::knobs)
    {
        auto& slider = harness.slider (knob.name);
        const auto from = centreOf (knob);
        harness.setPlainValue (knob.parameterId, harness.parameter (knob.parameterId).getNormalisableRange().start);

        mouse->press (from);
        mouse->dragTo (from.translated (0.0f, -10.0f));
        mouse->dragTo (from.translated (0.0f, -40.0f));
        auto* bubble = slider.getCurrentPopupDisplay();

        if (juce::String (knob.name) != "PostGain")
        {
            EXPECT_EQ (bubble, nullptr) << knob.name;
        }
        else if (bubble == nullptr)
        {
            ADD_FAILURE() << "dragging PostGain shows no bubble";
        }
        else
        {
            // Inside the editor, not a window of its own.
            EXPECT_EQ (bubble->getParentComponent(), &harness.editor());
            EXPECT_TRUE (bubble->isVisible());

            juce::Image canvas (juce::Image::ARGB, juce::jmax (1, bubble->getWidth()), juce::jmax (1, bubble->getHeight()), true);
            GlyphRecorder recorder (canvas);
            {
                // The bubble's own paint: painting it whole would go through its drop shadow's offscreen image.
                juce::Graphics g (recorder);
                bubble->paint (g);
            }

            const auto font = slider.getLookAndFeel().getSliderPopupFont (slider);
            const auto& parameter = harness.parameter (knob.parameterId);
            const auto expectedText = parameter.getCurrentValueAsText() + " dB";
            const auto unitGlyphs = visibleGlyphsOf ("dB", font);

            EXPECT_EQ (recorder.glyphs, visibleGlyphsOf (expectedText, font)) << "expected " << expectedText;
            ASSERT_GE (recorder.glyphs.size(), 2);
            EXPECT_EQ (recorder.glyphs.getLast(), unitGlyphs[1]);
            EXPECT_EQ (recorder.glyphs[recorder.glyphs.size() - 2], unitGlyphs[0]);
        }

        mouse->release (from.translated (0.0f, -40.0f));
        mouse->waitOutDoubleClick();
    }
}

TEST_F (EditorInteractionTest, NextAndPreviousStepOncePerClickInEitherHalf)
{
    makePresets();
    auto& box = harness.presetBox();
    selectPreset (0);

    const auto next = EditorArt::presetButtons[3].designBounds;
    const auto previous = EditorArt::presetButtons[2].designBounds;

    // Clicked where the two do not overlap: Next right of 411, Previous left of 399.
    const auto nextOnly = juce::Rectangle<int> (415, next.getY(), 10, next.getHeight());
    const auto previousOnly = juce::Rectangle<int> (388, previous.getY(), 8, previous.getHeight());

    struct Step { const char* what; juce::Point<float> where; int index; };
    const Step steps[] {
        { "Next, icon", upperHalfOf (nextOnly), 1 },
        { "Next, below the icon", lowerHalfOf (nextOnly), 2 },
        { "Next", upperHalfOf (nextOnly), 3 },
        { "Next, past the last", upperHalfOf (nextOnly), 0 },
        { "Previous, before the first", upperHalfOf (previousOnly), 3 },
        { "Previous, below the icon", lowerHalfOf (previousOnly), 2 },
        { "Previous, icon", upperHalfOf (previousOnly), 1 },
    };

    for (const auto& step : steps)
    {
        clickAndSettle (step.where);
        EXPECT_EQ (box.getSelectedItemIndex(), step.index) << step.what;
    }
}

TEST_F (EditorInteractionTest, DeleteRemovesExactlyTheSelectedPresetOncePerClick)
{
    makePresets();
    auto& manager = harness.processor.getPresetManager();
    const auto presetFile = [&] (const char* name) { return manager.presetDirectory.getChildFile (juce::String (name) + ".rcp"); };
    const auto deleteBounds = EditorArt::presetButtons[1].designBounds;

    selectPreset (1);
    clickAndSettle (lowerHalfOf (deleteBounds));
    EXPECT_FALSE (presetFile ("Bravo").exists());
    EXPECT_TRUE (presetFile ("Alpha").exists());
    EXPECT_TRUE (presetFile ("Charlie").exists());
    EXPECT_EQ (harness.presetBox().getSelectedItemIndex(), -1);

    // With nothing selected, Delete has nothing to act on.
    clickAndSettle (upperHalfOf (deleteBounds));
    EXPECT_TRUE (presetFile ("Alpha").exists());
    EXPECT_TRUE (presetFile ("Charlie").exists());
    EXPECT_TRUE (presetFile ("Default").exists());
}

TEST_F (EditorInteractionTest, SaveAsksForAFileOncePerClick)
{
    int dialogRequests = 0;
    harness.processor.getPresetManager().setFileDialogs (std::make_unique<CountingDialogs> (dialogRequests));
    const auto saveBounds = EditorArt::presetButtons[0].designBounds;
    const auto saveOnly = saveBounds.withWidth (saveBounds.getWidth() - 2);

    clickAndSettle (upperHalfOf (saveOnly));
    EXPECT_EQ (dialogRequests, 1);
    clickAndSettle (lowerHalfOf (saveOnly));
    EXPECT_EQ (dialogRequests, 2);
}

TEST_F (EditorInteractionTest, ClicksInOverlapsReachTheButtonOnTop)
{
    makePresets();
    int dialogRequests = 0;
    harness.processor.getPresetManager().setFileDialogs (std::make_unique<CountingDialogs> (dialogRequests));
    auto& box = harness.presetBox();

    // Previous (382 to 411) and Next (399 to 428): Next is on top.
    selectPreset (1);
    clickAndSettle ({ 405.0f, 30.0f });
    EXPECT_EQ (box.getSelectedItemIndex(), 2) << "Previous/Next overlap";

    // The selector (207 to 386) and Previous: Previous is on top, and the menu stays shut.
    clickAndSettle ({ 384.0f, 30.0f });
    EXPECT_EQ (box.getSelectedItemIndex(), 1) << "selector/Previous overlap";
    EXPECT_FALSE (box.isPopupActive());

    // Save (434 to 463) and Delete (463 to 492): Delete is on top.
    const auto bravo = harness.processor.getPresetManager().presetDirectory.getChildFile ("Bravo.rcp");
    clickAndSettle ({ 463.5f, 30.0f });
    EXPECT_FALSE (bravo.exists()) << "Save/Delete overlap";
    EXPECT_EQ (dialogRequests, 0);
}

TEST_F (EditorInteractionTest, LampClicksFlipThePowerParameter)
{
    const auto lamp = EditorArt::powerLamp.designBounds;
    const auto before = harness.plainValue (ParameterIds::power);

    clickAndSettle (upperHalfOf (lamp));
    EXPECT_NE (harness.plainValue (ParameterIds::power), before);

    clickAndSettle (lowerHalfOf (lamp));
    EXPECT_EQ (harness.plainValue (ParameterIds::power), before);
}

TEST_F (EditorInteractionTest, HostAutomationFromAnotherThreadMovesTheControls)
{
    const std::pair<const char*, float> automation[] { { "highband", 12.0f }, { "lowband", -9.0f }, { "predrive", 6.0f },
                                                       { "postgain", -18.0f }, { "drivetype", 6.0f } };

    std::thread hostThread ([&]
    {
        for (const auto& [id, value] : automation)
            harness.setPlainValue (id, value);

        harness.setPlainValue (ParameterIds::power, 0.0f);
    });
    hostThread.join();

    // Attachments pass changes from other threads on through the message loop.
    const auto followed = [&]
    {
        for (const auto& knob : EditorArt::knobs)
            if (std::abs (harness.slider (knob.name).getValue() - harness.plainValue (knob.parameterId)) > 1.0e-6)
                return false;

        return ! dynamic_cast<juce::Button&> (harness.child ("poweR Button")).getToggleState();
    };

    EXPECT_TRUE (MessagePump::runUntil (followed, 2000));

    for (const auto& [id, value] : automation)
        EXPECT_NEAR (harness.plainValue (id), value, 1.0e-3) << id;
}

TEST_F (EditorInteractionTest, RightClickOnTheBackgroundOpensTheDriveQualityMenuInThePresetLook)
{
    using Quality = RavazazidAudioProcessor::DriveQuality;
    auto& editor = harness.editor();

    // A point of bare background, which no control covers.
    std::optional<juce::Point<float>> background;
    for (int y = 5; y < RavazazidAudioProcessorEditor::designHeight && ! background; y += 10)
        for (int x = 5; x < RavazazidAudioProcessorEditor::designWidth && ! background; x += 10)
            if (editor.getComponentAt (x, y) == &editor)
                background = juce::Point<float> ((float) x, (float) y);
    ASSERT_TRUE (background.has_value());

    const auto menuInPresetLook = []
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window->isShowing()
                && dynamic_cast<RavazazidAudioProcessorEditor*> (window) == nullptr
                && dynamic_cast<PresetLookAndFeel*> (&window->getLookAndFeel()) != nullptr)
                return true;
        return false;
    };

    mouse->click (*background);
    MessagePump::run (100);
    EXPECT_FALSE (menuInPresetLook()) << "a left click opens nothing";
    mouse->waitOutDoubleClick();

    // The menu window appears after a round trip through the display server, later on a loaded machine.
    mouse->click (*background, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (MessagePump::runUntil (menuInPresetLook, 3000));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    MessagePump::run (50);

    // The two choices, the processor's own ticked; choosing one sets it, with its latency.
    for (const auto chosen : { Quality::high, Quality::standard })
    {
        const auto menu = editor.createQualityMenu();
        std::vector<const juce::PopupMenu::Item*> choices;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSectionHeader)
                choices.push_back (&it.getItem());

        ASSERT_EQ (choices.size(), 2u);
        const auto current = harness.processor.getDriveQuality();
        EXPECT_EQ (choices[0]->isTicked, current == Quality::standard);
        EXPECT_EQ (choices[1]->isTicked, current == Quality::high);

        choices[chosen == Quality::high ? 1 : 0]->action();
        EXPECT_EQ (harness.processor.getDriveQuality(), chosen);
        EXPECT_EQ (harness.processor.getLatencySamples(), chosen == Quality::high ? DriveOversampler::latencySamples : 0);
    }
}
