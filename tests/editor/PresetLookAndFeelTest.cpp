// The preset selector's look: its colours and font, the popup background, items, ticks, arrows and separators.
#include "editor/PresetLookAndFeel.h"

#include "ImageComparison.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int itemWidth = 200;
    constexpr int itemHeight = 24;

    // Antialiased glyph edges blend towards transparent; the cores of strokes keep the colour exactly.
    constexpr int exactColour = 0;

    struct ItemFlags
    {
        bool active = true;
        bool highlighted = false;
        bool ticked = false;
        bool subMenu = false;
        juce::String text { "Warm" };
        juce::String shortcut;
    };

    juce::Image drawItem (PresetLookAndFeel& look, const ItemFlags& flags, int width = itemWidth,
                          int height = itemHeight)
    {
        juce::Image picture (juce::Image::ARGB, width, height, true);
        juce::Graphics g (picture);
        const juce::Colour ignoredTextColour (0xff00ff00);
        look.drawPopupMenuItem (g, { 0, 0, width, height }, false, flags.active, flags.highlighted, flags.ticked,
                                flags.subMenu, flags.text, flags.shortcut, nullptr, &ignoredTextColour);
        return picture;
    }

    // Where the item's parts go in a 200-pixel row: 1 pixel of inset, then 5 of margin, then the icon column.
    const juce::Rectangle<int> iconColumn { 6, 1, 15, itemHeight - 2 };
}

TEST (PresetLookAndFeelTest, ClosedBoxIsSeeThroughAndTheMenuDark)
{
    PresetLookAndFeel look;

    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff3e4042));
    EXPECT_EQ (look.cornerSize, 0.0f);
}

TEST (PresetLookAndFeelTest, BoxTextUsesTheEmbeddedFontAtHeight15)
{
    PresetLookAndFeel look;
    juce::ComboBox box;
    const auto font = look.getComboBoxFont (box);

    EXPECT_EQ (font.getTypefaceName(), "Basic Sans Serif 7");
    EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
}

TEST (PresetLookAndFeelTest, PopupBackgroundIsOpaqueBlackToTheEdges)
{
    PresetLookAndFeel look;
    juce::Image picture (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (picture);
        look.drawPopupMenuBackground (g, 120, 80);
    }

    // The rectangle is filled as a path, whose rasteriser leaves the rightmost column at 253 of 255 coverage.
    EXPECT_EQ (ImageComparison::countPixelsNear (picture, picture.getBounds(), juce::Colours::black, 2), 120 * 80);
}

TEST (PresetLookAndFeelTest, OnlyAHighlightedActiveItemGetsTheHighlight)
{
    PresetLookAndFeel look;
    const auto highlightFill = look.findColour (juce::PopupMenu::highlightedBackgroundColourId);
    const auto highlightText = look.findColour (juce::PopupMenu::highlightedTextColourId);
    const juce::Colour antiqueWhite (PresetLookAndFeel::itemTextArgb);
    ASSERT_EQ (antiqueWhite, juce::Colours::antiquewhite);
    ASSERT_NE (highlightText, antiqueWhite);

    struct Case { const char* what; bool active, highlighted; bool filled; juce::Colour textColour; };
    const Case cases[] {
        { "highlighted active", true, true, true, highlightText },
        { "plain active", true, false, false, antiqueWhite },
        { "highlighted inactive", false, true, false, antiqueWhite },
        { "plain inactive", false, false, false, antiqueWhite },
    };

    for (const auto& c : cases)
    {
        ItemFlags flags;
        flags.active = c.active;
        flags.highlighted = c.highlighted;
        const auto picture = drawItem (look, flags);

        // The fill covers the item inset by one pixel; the outer ring stays untouched.
        const auto fillProbe = juce::Rectangle<int> (1, 1, itemWidth - 2, 1);
        EXPECT_EQ (ImageComparison::countPixelsNear (picture, fillProbe, highlightFill, exactColour),
                   c.filled ? fillProbe.getWidth() : 0) << c.what;
        EXPECT_EQ (ImageComparison::countVisiblePixels (picture, { 0, 0, itemWidth, 1 }), 0) << c.what;

        // The text's solid strokes are in the item's text colour, never in the colour the menu passes in.
        EXPECT_GT (ImageComparison::countPixelsNear (picture, picture.getBounds(), c.textColour, exactColour), 10)
            << c.what;
        EXPECT_EQ (ImageComparison::countPixelsNear (picture, picture.getBounds(), juce::Colour (0xff00ff00), 40), 0)
            << c.what;
    }
}

TEST (PresetLookAndFeelTest, TickedItemShowsATickInTheIconColumn)
{
    PresetLookAndFeel look;

    for (const bool ticked : { false, true })
    {
        ItemFlags flags;
        flags.ticked = ticked;
        const auto picture = drawItem (look, flags);
        const auto tick = ImageComparison::visibleBounds (picture, iconColumn);

        if (ticked)
        {
            // A mark that fills most of the 15-pixel column, centred on the row, not the single pixel that
            // fitting the tick into a zero-width area gives.
            EXPECT_GE (tick.getHeight(), 10) << tick.toString();
            EXPECT_GE (tick.getWidth(), 7) << tick.toString();
            EXPECT_NEAR (tick.toFloat().getCentreY(), itemHeight * 0.5f, 1.5f) << tick.toString();
            EXPECT_EQ (ImageComparison::countVisiblePixels (picture, { 0, 0, iconColumn.getX(), itemHeight }), 0);
        }
        else
        {
            EXPECT_TRUE (tick.isEmpty()) << tick.toString();
        }
    }
}

TEST (PresetLookAndFeelTest, SubMenuArrowIsSizedFromTheDefaultPopupFont)
{
    PresetLookAndFeel look;
    ItemFlags flags;
    flags.subMenu = true;
    flags.text = {};
    const auto picture = drawItem (look, flags);

    const auto ascent = look.getPopupMenuFont().getAscent();
    const auto arrowLeft = itemWidth - 1 - 5 - (int) ascent;
    const auto centreY = (1 + (itemHeight - 2) / 2);

    // Everything drawn lies in the strip the arrow takes from the item's right end, give or take the
    // antialiasing and the half stroke width around the path.
    const auto arrowStrip = juce::Rectangle<int> (arrowLeft - 2, 0, (int) ascent + 4, itemHeight);
    const auto total = ImageComparison::countVisiblePixels (picture, picture.getBounds());
    EXPECT_GT (total, 0);
    EXPECT_EQ (ImageComparison::countVisiblePixels (picture, arrowStrip), total);

    // Its tip reaches 0.6 ascent to the right of its back, and its back spans one ascent around the centre.
    const auto tipColumn = arrowLeft + (int) (0.6f * ascent);
    EXPECT_GT (ImageComparison::countVisiblePixels (picture, { tipColumn - 1, centreY - 1, 2, 2 }), 0);
    EXPECT_EQ (ImageComparison::countVisiblePixels (picture, { tipColumn + 2, 0, 4, itemHeight }), 0);

    const auto halfAscent = (int) (ascent * 0.5f);
    EXPECT_GT (ImageComparison::countVisiblePixels (picture, { arrowLeft, centreY - halfAscent, 2, 2 }), 0);
    EXPECT_GT (ImageComparison::countVisiblePixels (picture, { arrowLeft, centreY + halfAscent - 2, 2, 2 }), 0);
}

TEST (PresetLookAndFeelTest, ShortcutTextIsDrawnAtTheRightEnd)
{
    PresetLookAndFeel look;
    const auto rightHalf = juce::Rectangle<int> (itemWidth / 2, 0, itemWidth / 2, itemHeight);

    ItemFlags flags;
    flags.text = {};
    EXPECT_EQ (ImageComparison::countVisiblePixels (drawItem (look, flags), rightHalf), 0);

    flags.shortcut = "Ctrl+S";
    const auto picture = drawItem (look, flags);
    EXPECT_GT (ImageComparison::countVisiblePixels (picture, rightHalf), 0);
    EXPECT_EQ (ImageComparison::countVisiblePixels (picture, { 0, 0, itemWidth / 2, itemHeight }), 0);
}

TEST (PresetLookAndFeelTest, SeparatorIsOneFaintRowAtTheMiddleRoundedToEven)
{
    PresetLookAndFeel look;
    const auto lineColour = look.findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4c);

    // The row is the item height halved less half a pixel, rounded half to even: 10 gives row 4, not 5.
    struct Case { int height; int row; };
    for (const auto& c : { Case { 9, 4 }, Case { 10, 4 }, Case { 12, 6 }, Case { 13, 6 } })
    {
        juce::Image picture (juce::Image::ARGB, itemWidth, c.height, true);
        {
            juce::Graphics g (picture);
            look.drawPopupMenuItem (g, { 0, 0, itemWidth, c.height }, true, true, false, false, false, {}, {},
                                    nullptr, nullptr);
        }

        // Inset 5 pixels at both ends; 1 step of tolerance for the alpha's premultiplied round trip.
        const auto lineWidth = itemWidth - 10;
        EXPECT_EQ (ImageComparison::countPixelsNear (picture, { 5, c.row, lineWidth, 1 }, lineColour, 1), lineWidth)
            << "height " << c.height;
        EXPECT_EQ (ImageComparison::countVisiblePixels (picture, picture.getBounds()), lineWidth)
            << "height " << c.height;
    }
}
