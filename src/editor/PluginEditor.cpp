// Building, laying out, scaling and closing the plug-in's window.
#include "PluginEditor.h"

#include "BinaryData.h"
#include "core/ParameterIds.h"

namespace
{
    // Where each control sits on the 600 x 670 background art.
    const juce::Rectangle<int> highBandBounds { 87, 169, 180, 180 };
    const juce::Rectangle<int> lowBandBounds { 87, 356, 180, 180 };
    const juce::Rectangle<int> preDriveBounds { 382, 167, 90, 90 };
    const juce::Rectangle<int> driveTypeBounds { 382, 325, 90, 90 };
    const juce::Rectangle<int> postGainBounds { 380, 438, 90, 90 };
    const juce::Rectangle<int> powerBounds { 497, 269, 30, 60 };
    const juce::Rectangle<int> presetBoxBounds { 207, 20, 180, 30 };
    const juce::Rectangle<int> previousBounds { 382, 17, 30, 60 };
    const juce::Rectangle<int> nextBounds { 399, 17, 30, 60 };
    const juce::Rectangle<int> saveBounds { 434, 17, 30, 60 };
    const juce::Rectangle<int> deleteBounds { 463, 17, 30, 60 };

    constexpr int valueBubbleTimeoutMilliseconds = 2000;
    const juce::String postGainSuffix { " dB" };
}

RavazazidAudioProcessorEditor::RavazazidAudioProcessorEditor (RavazazidAudioProcessor& processorToEdit,
                                                              const juce::PropertiesFile::Options& settingsOptions)
    : juce::AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      presetBox (processorToEdit.getPresetManager())
{
    // Children are added in their stacking order, later ones on top; where bounds overlap in the top bar,
    // the later button is the one that takes the click.
    lowBandSlider = makeRotary ("LowBand", lowBandLook);
    highBandSlider = makeRotary ("HighBand", highBandLook);
    preDriveSlider = makeRotary ("PreDrive", preDriveLook);
    postGainSlider = makeRotary ("PostGain", postGainLook);
    postGainSlider->setPopupDisplayEnabled (true, false, this, valueBubbleTimeoutMilliseconds);
    postGainSlider->setTextValueSuffix (postGainSuffix);
    driveTypeSlider = makeRotary ("DriveType", driveTypeLook);

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLook);

    addPresetButton (saveButton, BinaryData::save_button_png, BinaryData::save_button_pngSize,
                     [this] { presetBox.savePresetAction(); });
    addPresetButton (deleteButton, BinaryData::delete_button_png, BinaryData::delete_button_pngSize,
                     [this] { presetBox.deleteSelectedPreset(); });
    addPresetButton (previousButton, BinaryData::previous_button_png, BinaryData::previous_button_pngSize,
                     [this] { presetBox.selectPreviousPreset(); });
    addPresetButton (nextButton, BinaryData::next_button_png, BinaryData::next_button_pngSize,
                     [this] { presetBox.selectNextPreset(); });

    powerButton.buttonImage = juce::ImageCache::getFromMemory (BinaryData::power_lamp_png,
                                                               BinaryData::power_lamp_pngSize);
    powerButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The parameter's default; the attachment below replaces it with the parameter's actual value at once.
    powerButton.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (powerButton);

    // Each attachment copies its parameter into its control as it is made, so the first paint shows the state.
    auto& parameters = audioProcessor.getValueTreeState();
    highBandAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::highBand, *highBandSlider);
    lowBandAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::lowBand, *lowBandSlider);
    preDriveAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::preDrive, *preDriveSlider);
    postGainAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::postGain, *postGainSlider);
    driveTypeAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::driveType, *driveTypeSlider);
    powerAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::power, powerButton);

    settings.setStorageParameters (settingsOptions);

    auto* sizeConstrainer = getConstrainer();
    sizeConstrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    sizeConstrainer->setSizeLimits (juce::roundToInt (designWidth * EditorSettings::minimumSizeRatio),
                                juce::roundToInt (designHeight * EditorSettings::minimumSizeRatio),
                                juce::roundToInt (designWidth * EditorSettings::maximumSizeRatio),
                                juce::roundToInt (designHeight * EditorSettings::maximumSizeRatio));

    const auto sizeRatio = EditorSettings::readSizeRatio (settings);
    setResizable (true, true);

    // Only the width is remembered; the height follows from the ratio, truncated like the width.
    setSize ((int) (designWidth * sizeRatio), (int) (designHeight * sizeRatio));
}

RavazazidAudioProcessorEditor::~RavazazidAudioProcessorEditor()
{
    // The selector is declared before its look-and-feel and so outlives it: every control lets go of its
    // look-and-feel here, before any member is destroyed.
    for (auto* slider : { lowBandSlider.get(), highBandSlider.get(), preDriveSlider.get(), postGainSlider.get(),
                          driveTypeSlider.get() })
        slider->setLookAndFeel (nullptr);

    powerButton.setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
}

std::unique_ptr<juce::Slider> RavazazidAudioProcessorEditor::makeRotary (const juce::String& name,
                                                                        juce::LookAndFeel& look)
{
    auto slider = std::make_unique<juce::Slider> (name);
    addAndMakeVisible (*slider);
    slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setLookAndFeel (&look);
    return slider;
}

void RavazazidAudioProcessorEditor::addPresetButton (DedazEruroziSimpleButton& button, const void* pngData,
                                                     int pngSize, std::function<void()> action)
{
    button.buttonImage = juce::ImageCache::getFromMemory (pngData, pngSize);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.onClick = std::move (action);
    addAndMakeVisible (button);
}

void RavazazidAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::black);

    background = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);
    g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, 0, designWidth, designHeight, false);
}

void RavazazidAudioProcessorEditor::resized()
{
    // Single precision, as stored: reopening rebuilds the size from exactly this number.
    const auto sizeRatio = (float) getWidth() / (float) designWidth;
    EditorSettings::writeSizeRatio (settings, sizeRatio);

    // Every child keeps its design bounds and is shown through one scale, so the window shrinks as one picture.
    const auto scale = juce::AffineTransform::scale (sizeRatio);

    const std::pair<juce::Component*, juce::Rectangle<int>> placements[] {
        { highBandSlider.get(), highBandBounds },  { lowBandSlider.get(), lowBandBounds },
        { preDriveSlider.get(), preDriveBounds },  { driveTypeSlider.get(), driveTypeBounds },
        { postGainSlider.get(), postGainBounds },  { &powerButton, powerBounds },
        { &presetBox, presetBoxBounds },           { &previousButton, previousBounds },
        { &nextButton, nextBounds },               { &saveButton, saveBounds },
        { &deleteButton, deleteBounds },
    };

    for (const auto& [child, designBounds] : placements)
    {
        child->setBounds (designBounds);
        child->setTransform (scale);
    }
}

void RavazazidAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // JUCE places a menu on a screen and has nothing to measure without one.
    if (! event.mods.isPopupMenu() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    createQualityMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this)
                                                                 .withMousePosition());
}

juce::PopupMenu RavazazidAudioProcessorEditor::createQualityMenu()
{
    using Quality = RavazazidAudioProcessor::DriveQuality;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&presetLook);
    menu.addSectionHeader ("Drive quality");

    const auto current = audioProcessor.getDriveQuality();
    juce::Component::SafePointer<RavazazidAudioProcessorEditor> editor (this);

    for (const auto& [quality, name] : { std::pair { Quality::standard, "Standard" },
                                         std::pair { Quality::high, "High (oversampled, adds latency)" } })
    {
        juce::PopupMenu::Item item (name);
        item.setTicked (quality == current);
        item.setAction ([editor, quality = quality]
        {
            if (editor != nullptr)
                editor->audioProcessor.setDriveQuality (quality);
        });
        menu.addItem (std::move (item));
    }

    return menu;
}
