// The editor's size: first open, the corner's limits and proportions, and the size remembered in the settings.
#include "EditorHarness.h"
#include "MessagePump.h"
#include "MouseDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    juce::Point<int> sizeOf (const juce::Component& c) { return { c.getWidth(), c.getHeight() }; }

    /** Drags the resize grip in the bottom-right corner by offset, in steps as a hand would. */
    void dragCorner (EditorHarness& harness, juce::Point<float> offset)
    {
        auto& editor = harness.editor();
        MouseDriver mouse (editor);
        // The press lands 6 pixels in from both edges: at 450 x 502 that is 444, 496.
        const auto grip = juce::Point<float> ((float) editor.getWidth() - 6.0f, (float) editor.getHeight() - 6.0f);

        mouse.press (grip);
        for (int i = 1; i <= 20; ++i)
        {
            // Positions are measured from the starting grip and not from the previous step, so
            // rounding cannot add up. An offset of -400 moves 20 pixels a step, and step 20
            // reaches the full offset, where the button is then released.
            mouse.dragTo (grip + offset * ((float) i / 20.0f));
            // Messages are handled between steps, so the window can react to one movement before
            // the next arrives. The longer run after the release lets the rest settle before the
            // caller reads the size.
            MessagePump::run (5);
        }
        mouse.release (grip + offset);
        MessagePump::run (50);
    }
}

// With nothing stored the ratio is 0.75: 600 x 0.75 gives 450, and 670 x 0.75 gives 502.5, cut to
// 502. Closing writes the ratio even though nobody resized the window.
TEST (EditorSizeTest, FirstOpenIsThreeQuartersOfTheDesignSize)
{
    EditorHarness harness;
    // A file left over from elsewhere would decide the size in place of the default, so the test
    // stops here if one exists.
    ASSERT_FALSE (harness.settingsFile().exists());

    EXPECT_EQ (sizeOf (harness.open()), juce::Point (450, 502));
    harness.close();
    EXPECT_EQ (harness.storedRatioText(), "0.75");
}

TEST (EditorSizeTest, CornerShrinksToHalfSizeAndNoFurther)
{
    EditorHarness harness;
    harness.open();
    harness.showOnDesktop();

    // Unlimited, this drag would take 450 x 502 down to 50 x 102, far below the minimum, so the
    // result shows the limit and not the drag.
    dragCorner (harness, { -400.0f, -400.0f });
    EXPECT_EQ (sizeOf (harness.editor()), juce::Point (300, 335));

    harness.close();
    EXPECT_EQ (harness.storedRatioText(), "0.5");
    EXPECT_EQ (sizeOf (harness.open()), juce::Point (300, 335));
}

TEST (EditorSizeTest, CornerGrowsToTheDesignSizeAndNoFurther)
{
    EditorHarness harness;
    harness.open();
    harness.showOnDesktop();

    // Starting from 450 x 502, the drag asks for 850 x 902, past the maximum on both axes.
    dragCorner (harness, { 400.0f, 400.0f });
    EXPECT_EQ (sizeOf (harness.editor()), juce::Point (600, 670));

    harness.close();
    EXPECT_EQ (harness.storedRatioText(), "1.0");
}

TEST (EditorSizeTest, CornerKeepsTheDesignProportions)
{
    EditorHarness harness;
    harness.open();
    harness.showOnDesktop();

    // One window takes all three drags in turn, each starting from the size the last one left.
    // They pull sideways only, upwards only, and in opposite directions on the two axes, so
    // neither axis can simply be copied from the mouse.
    for (const auto offset : { juce::Point (60.0f, 0.0f), juce::Point (0.0f, -90.0f), juce::Point (-30.0f, 70.0f) })
    {
        dragCorner (harness, offset);
        const auto size = sizeOf (harness.editor());

        // Proportions are kept to the pixel: the height may differ from width x 670 / 600 by rounding only.
        EXPECT_NEAR ((double) size.y, size.x * 670.0 / 600.0, 1.0) << size.x << " x " << size.y;
        EXPECT_GE (size.x, 300);
        EXPECT_LE (size.x, 600);
    }
}

TEST (EditorSizeTest, ReopeningRebuildsTheSizeFromTheStoredWidthRatio)
{
    // The ratio is stored in single precision and the size rebuilt by truncation, so some widths come back a
    // pixel narrower; the height always follows the ratio, not the old height.
    struct Case { juce::Point<int> resizedTo, reopensAt; };
    // 451 / 600 lands just under its true value in single precision, so the width truncates to
    // 450. The height is 670 x 0.75167, about 503.6, cut to 503. 525 / 600 is exactly 0.875, so
    // that width survives, and 586.25 gives 586.
    const Case cases[] {
        { { 451, 504 }, { 450, 503 } },
        { { 300, 335 }, { 300, 335 } },
        { { 450, 502 }, { 450, 502 } },
        { { 525, 586 }, { 525, 586 } },
        { { 600, 670 }, { 600, 670 } },
    };

    for (const auto& c : cases)
    {
        EditorHarness harness;
        harness.open().setSize (c.resizedTo.x, c.resizedTo.y);
        // Closing stores the ratio that the second open reads back; without it the resize would
        // not take the round trip being tested.
        harness.close();
        EXPECT_EQ (sizeOf (harness.open()), c.reopensAt) << "resized to " << c.resizedTo.x << " x " << c.resizedTo.y;
    }
}

TEST (EditorSizeTest, WritesAreDeferredYetClosingSoonAfterAResizeStillStoresIt)
{
    EditorHarness harness;
    // Starting from a known stored text lets an untouched file be told from one already rewritten.
    harness.writeStoredRatio ("0.75");
    auto& editor = harness.open();

    editor.setSize (300, 335);
    MessagePump::run (200);
    EXPECT_EQ (harness.storedRatioText(), "0.75") << "written before the save delay";

    // Closing must not wait for the delay: the pending ratio, 300 / 600, has to be in the file
    // straight afterwards.
    harness.close();
    EXPECT_EQ (harness.storedRatioText(), "0.5");
}

TEST (EditorSizeTest, PendingSizeIsWrittenAfterTheSaveDelay)
{
    EditorHarness harness;
    harness.writeStoredRatio ("0.75");
    harness.open().setSize (600, 670);

    // The editor stays open, so only the delayed save can write the ratio. Polling ends as soon as
    // the text appears, and the extra two seconds leave room for a slow machine.
    EXPECT_TRUE (MessagePump::runUntil ([&] { return harness.storedRatioText() == "1.0"; },
                                        EditorSettings::saveDelayMilliseconds + 2000));
}

TEST (EditorSizeTest, HandEditedRatiosOpenWithinTheLimits)
{
    struct Case { const char* stored; juce::Point<int> opensAt; };
    // Unusable text opens at the default 0.75, while usable numbers out of range go to the nearest
    // limit: 7 becomes 1 and 0.2 becomes 0.5. Within the limits the ratio is used as it is, so 0.6
    // gives 360 x 402.
    const Case cases[] {
        { "0", { 450, 502 } },    { "-1", { 450, 502 } },    { "abc", { 450, 502 } }, { "", { 450, 502 } },
        { "7", { 600, 670 } },    { "1e9", { 600, 670 } },   { "0.2", { 300, 335 } }, { "0.6", { 360, 402 } },
        { "0.5", { 300, 335 } },  { "1.0", { 600, 670 } },
    };

    for (const auto& c : cases)
    {
        EditorHarness harness;
        harness.writeStoredRatio (c.stored);
        EXPECT_EQ (sizeOf (harness.open()), c.opensAt) << "stored \"" << c.stored << "\"";
    }
}

TEST (EditorSizeTest, StoredRatiosAreMadeUsable)
{
    // Zero, negative and unreadable (which reads as 0, or NaN) fall back to the default; the rest is clamped.
    const auto infinity = std::numeric_limits<double>::infinity();
    // The sign decides between default and clamp: 1.0e-300 is positive, so it rises to 0.5 and not
    // to 0.75. NaN compares false with everything, so a test for zero or less would not catch it
    // by itself.
    const std::pair<double, double> cases[] {
        { 0.0, 0.75 },      { -0.0, 0.75 },     { -1.0, 0.75 },      { -infinity, 0.75 },
        { std::nan (""), 0.75 }, { 1.0e-300, 0.5 }, { 0.49, 0.5 },  { 0.5, 0.5 },
        { 0.8, 0.8 },       { 1.0, 1.0 },       { 1.01, 1.0 },       { infinity, 1.0 },
    };

    for (const auto& [stored, used] : cases)
        EXPECT_EQ (EditorSettings::sanitiseSizeRatio (stored), used) << stored;
}

TEST (EditorSizeTest, SettingsFileIsJuceXmlWithTheOneKey)
{
    EditorHarness harness;
    harness.open().setSize (300, 335);
    harness.close();

    const auto xml = juce::parseXML (harness.settingsFile());
    // parseXML returns null for a missing or malformed file, so the test must stop before using
    // the pointer. The child count below is asserted for the same reason.
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    ASSERT_EQ (xml->getNumChildElements(), 1);

    const auto* value = xml->getChildElement (0);
    EXPECT_TRUE (value->hasTagName ("VALUE"));
    EXPECT_EQ (value->getStringAttribute ("name"), "sizeRatio");
    EXPECT_EQ (value->getStringAttribute ("val"), "0.5");
}

// These options decide where the settings live and how they are written. Changing the name, suffix
// or folder would make the editor look elsewhere and forget the remembered size.
TEST (EditorSizeTest, RealUseKeepsTheStandardSettingsFiles)
{
    const auto options = EditorSettings::standardOptions();

    EXPECT_EQ (options.applicationName, "DirazozU2");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_TRUE (options.folderName.isEmpty());
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_TRUE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);

   #if JUCE_LINUX
    // Only paths are compared here; nothing is opened, so the real files stay untouched.
    auto userOptions = options;
    // The flag alone moves the file between the shared folder and the user's home, so a copy with
    // it cleared shows the other path.
    userOptions.commonToAllUsers = false;
    EXPECT_EQ (options.getDefaultFile().getFullPathName(), "/var/.DirazozU2/DirazozU2.settings");
    EXPECT_EQ (userOptions.getDefaultFile(),
               juce::File ("~").getChildFile (".DirazozU2").getChildFile ("DirazozU2.settings"));
   #endif

    // The test store differs only in where its files are.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("editor-settings-path");
    const auto testOptions = EditorSettings::optionsInFolder (folder);
    EXPECT_EQ (testOptions.getDefaultFile(), folder.getChildFile ("DirazozU2.settings"));
    EXPECT_EQ (testOptions.millisecondsBeforeSaving, options.millisecondsBeforeSaving);
    EXPECT_EQ (testOptions.commonToAllUsers, options.commonToAllUsers);
}
