// Where presets live, which preset files the selector lists, and how one preset is written and read.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "PresetFileDialogs.h"

#include <functional>
#include <memory>

class ProcessorPresetManager
{
public:
    /** Below the user's documents folder; shared by every instance of the plug-in. */
    static constexpr const char* presetFolderPath = "Velmora/Presets/Dirazozu2/";
    static constexpr const char* defaultPresetName = "Default";

    /** A state of this plug-in is a few hundred bytes; refusing bigger files keeps a wrong pick from filling
        memory before the state reader gets to reject it. */
    static constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;

    /** Creates the preset folder and "Default.rcp" when they are missing and names the state "Default". */
    ProcessorPresetManager (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState);
    ~ProcessorPresetManager();

    /** Writes the current state as a preset. A file with no path asks the user for one first; the name change
        and the write happen only once a file is known, and onSaved runs after them. A cancelled dialog ends the
        operation: nothing is renamed, nothing is written and onSaved does not run. */
    void savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file,
                             std::function<void()> onSaved = {});

    /** Hands the whole file to the processor's state restore. False when the file could not be read (missing,
        unreadable or larger than maxPresetFileBytes), in which case nothing changed. */
    bool loadPresetFile (const juce::File& file);

    /** The dialogs used by saving and by the selector; tests replace them. */
    PresetFileDialogs& getFileDialogs() noexcept { return *fileDialogs; }
    void setFileDialogs (std::unique_ptr<PresetFileDialogs> newDialogs);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::Identifier presetModifiedProperty { "Preset_Has_Been_Modified" };
    const juce::Identifier currentPresetProperty { "Current_Selected_Preset" };

    /** Preset files in the selector's menu order: entry i is the item with id i + 1. Rebuilt by the selector. */
    juce::Array<juce::File> presetFiles;

    const juce::File presetDirectory;
    const juce::String presetExtension { ".rcp" };

private:
    void writeStateAs (juce::ValueTree::Listener* listenerToExclude, const juce::File& file);
    bool writePresetFile (const juce::File& file, const juce::MemoryBlock& stateBytes) const;

    std::unique_ptr<PresetFileDialogs> fileDialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorPresetManager)
};
