// The plug-in's window: film-strip controls on the background art, bound to the parameters and the presets.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/PluginProcessor.h"
#include "CustomLookAndFeel.h"
#include "CustomLookAndFeel2.h"
#include "CustomLookAndFeel2b.h"
#include "CustomLookAndFeel3.h"
#include "CustomLookAndFeel3b.h"
#include "DedazEruroziSimpleButton.h"
#include "EditorSettings.h"
#include "PresetLookAndFeel.h"
#include "Retrotogglebutton.h"
#include "presets/PresetBox.h"

class RavazazidAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /** The size the art is drawn for; every child is placed in this space and the window shows it scaled. */
    static constexpr int designWidth = 600;
    static constexpr int designHeight = 670;

    /** settingsOptions says where the remembered size lives; only tests give anything but the standard store. */
    explicit RavazazidAudioProcessorEditor (RavazazidAudioProcessor& processor,
                                            const juce::PropertiesFile::Options& settingsOptions
                                                = EditorSettings::standardOptions());
    ~RavazazidAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A right-click on the background opens the drive quality menu. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** The drive quality menu, in the preset menu's look, with the processor's current quality ticked; choosing
        an item sets that quality. */
    juce::PopupMenu createQualityMenu();

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    std::unique_ptr<juce::Slider> makeRotary (const juce::String& name, juce::LookAndFeel& look);
    void addPresetButton (DedazEruroziSimpleButton& button, const void* pngData, int pngSize,
                          std::function<void()> action);

    // The declaration order is the order of construction and, reversed, of destruction: the look-and-feels
    // outlive the controls drawn with them, the attachments die before the controls they bind, and the
    // settings store is destroyed first, writing any size change that is still waiting for its delay.
    juce::Image background;
    RavazazidAudioProcessor& audioProcessor;
    PresetBox presetBox;

    CustomLookAndFeel highBandLook;
    CustomLookAndFeel2 lowBandLook;
    CustomLookAndFeel2b preDriveLook;
    CustomLookAndFeel3 postGainLook;
    CustomLookAndFeel3b driveTypeLook;
    PresetLookAndFeel presetLook;

    DedazEruroziSimpleButton saveButton { "Save Button" };
    DedazEruroziSimpleButton deleteButton { "Delete Button" };
    DedazEruroziSimpleButton previousButton { "Previous Preset Button" };
    DedazEruroziSimpleButton nextButton { "Next Preset Button" };
    Retrotogglebutton powerButton { "poweR Button" };

    std::unique_ptr<juce::Slider> highBandSlider, lowBandSlider, preDriveSlider, postGainSlider, driveTypeSlider;

    std::unique_ptr<SliderAttachment> highBandAttachment, lowBandAttachment, preDriveAttachment, postGainAttachment,
        driveTypeAttachment;
    std::unique_ptr<ButtonAttachment> powerAttachment;

    juce::ApplicationProperties settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavazazidAudioProcessorEditor)
};
