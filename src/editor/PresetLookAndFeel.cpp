// Drawing of the preset selector's popup menu: background, separators, items, ticks and sub-menu arrows.
#include "PresetLookAndFeel.h"

#include "BinaryData.h"

namespace
{
    constexpr int iconColumnWidth = 15;
    constexpr int itemSideMargin = 5;
    constexpr int textRightMargin = 3;
    constexpr float arrowThickness = 2.0f;
    constexpr float arrowDepthPerAscent = 0.6f;
    constexpr float shortcutHeightScale = 0.75f;
    constexpr float shortcutHorizontalScale = 0.95f;
    constexpr juce::uint8 separatorAlpha = 0x4c;
}

PresetLookAndFeel::PresetLookAndFeel()
{
    // Only the arrow and the text of the closed box show, so the art's preset well stays visible behind it.
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (menuBackgroundArgb));
}

PresetLookAndFeel::~PresetLookAndFeel() = default;

juce::Font PresetLookAndFeel::makePresetFont()
{
    // Made afresh from the embedded bytes each time, so no typeface outlives the editor that drew it.
    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::preset_font_ttf,
                                                             (size_t) BinaryData::preset_font_ttfSize);
    return juce::Font (typeface).withHeight (fontHeight);
}

juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makePresetFont();
}

void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

void PresetLookAndFeel::drawSeparator (juce::Graphics& g, const juce::Rectangle<int>& area)
{
    auto r = area.reduced (itemSideMargin, 0);
    r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));

    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (separatorAlpha));
    g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), cornerSize);
}

void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour*)
{
    if (isSeparator)
    {
        drawSeparator (g, area);
        return;
    }

    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), cornerSize);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // Disabled entries too: the only one the selector shows is its "empty folder" notice, meant to be read.
        g.setColour (juce::Colour (itemTextArgb));
    }

    r.reduce (juce::jmin (itemSideMargin, area.getWidth() / 20), 0);

    const auto font = makePresetFont();
    g.setFont (font);

    const auto iconArea = r.removeFromLeft (juce::jmin (iconColumnWidth, r.getWidth()));

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea.toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::jmin (iconColumnWidth, r.getWidth()));
    }
    else if (isTicked && ! iconArea.isEmpty())
    {
        // The current preset gets a tick that fills the icon column's width, centred on the text line.
        const auto tick = getTickShape (1.0f);
        const auto side = (float) juce::jmin (iconArea.getWidth(), iconArea.getHeight()) - 2.0f;
        const auto tickArea = iconArea.toFloat().withSizeKeepingCentre (side, side);
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea, true));
    }

    if (hasSubMenu)
    {
        // Sized from the default popup font, which sets the item height, rather than from the smaller preset font.
        const auto ascent = getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight (juce::jmin ((int) ascent, r.getWidth())).getX();
        const auto centreY = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.startNewSubPath (x, centreY - ascent * 0.5f);
        arrow.lineTo (x + ascent * arrowDepthPerAscent, centreY);
        arrow.lineTo (x, centreY + ascent * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (arrowThickness));
    }

    r.removeFromRight (juce::jmin (textRightMargin, r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (font.withHeight (font.getHeight() * shortcutHeightScale).withHorizontalScale (shortcutHorizontalScale));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}
