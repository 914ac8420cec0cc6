// The preset selector's look: a see-through closed box and a dark popup menu set in the embedded preset font.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float fontHeight = 15.0f;
    static constexpr juce::uint32 menuBackgroundArgb = 0xff3e4042;
    static constexpr juce::uint32 itemTextArgb = 0xfffaebd7; // antique white

    PresetLookAndFeel();
    ~PresetLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** The embedded preset font at the selector's height. */
    static juce::Font makePresetFont();

    /** Radius of every shape the menu fills; square corners suit the flat top bar of the art. */
    float cornerSize = 0.0f;

private:
    void drawSeparator (juce::Graphics& g, const juce::Rectangle<int>& area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
};
