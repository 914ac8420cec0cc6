// A processor with its editor for tests: the editor's settings live in a temporary folder, and the controls are
// found by the names the editor gives them.
#pragma once

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <memory>

class EditorHarness
{
public:
    EditorHarness();
    ~EditorHarness();

    RavazazidAudioProcessorEditor& open();
    void close();
    RavazazidAudioProcessorEditor& editor();
    bool isOpen() const noexcept { return openEditor != nullptr; }

    /** Puts the open editor in a window of its own, which real mouse events and popups need. */
    void showOnDesktop();

    /** Opens at full size, so that design and window coordinates coincide. */
    RavazazidAudioProcessorEditor& openAtFullSize();

    juce::File settingsFile() const;
    juce::PropertiesFile::Options settingsOptions() const;

    /** Writes a settings file holding text as the remembered size, as a hand edit would. */
    void writeStoredRatio (const juce::String& text);

    /** The remembered size as the file on disk holds it; empty when there is none. */
    juce::String storedRatioText() const;

    juce::Component& child (const juce::String& name);
    juce::Slider& slider (const juce::String& name);
    PresetBox& presetBox();

    juce::RangedAudioParameter& parameter (const juce::String& id);
    float plainValue (const juce::String& id);
    void setPlainValue (const juce::String& id, float plainValue);

    RavazazidAudioProcessor processor;

private:
    juce::File settingsFolder;
    std::unique_ptr<RavazazidAudioProcessorEditor> openEditor;
};
