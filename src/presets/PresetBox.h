// The preset drop-down of the editor: lists the preset folder, loads, steps through, saves and deletes presets,
// and marks the current preset modified ("*") on the first change after a save or load.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ProcessorPresetManager.h"

class PresetBox : public juce::ComboBox,
                  public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& presetManager);
    ~PresetBox() override;

    /** Rebuilds the menu from disk and shows the current preset's name. */
    void refreshMenu();

    /** Fills menu from folder: sub-menus first in file-system order, then that folder's presets. */
    void populateMenu (juce::PopupMenu& menu, const juce::File& folder);

    /** Binds the two preset values to the state tree as it is now (a restore puts a new tree in place). */
    void updateValueRefs();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The change handler: loads the selected entry, or asks for a file when the entry has gone from disk. */
    void loadSelectedPreset();

    // The actions behind the editor's Save, Next, Previous and Delete buttons.
    void savePresetAction();
    void selectNextPreset();
    void selectPreviousPreset();
    void deleteSelectedPreset();

    static constexpr const char* nothingSelectedText = "No Preset Selected";
    static constexpr const char* emptyFolderText = "No Presets In Directory";
    static constexpr const char* modifiedMarker = "*";

private:
    /** False, with nothing added, when the folder's real path was walked already. */
    bool populateMenu (juce::PopupMenu& menu, const juce::File& folder, juce::StringArray& visitedFolders);
    void loadPresetFromFile (const juce::File& file);

    ProcessorPresetManager& presetManager;
    bool isLoadingPreset = false;
    int nextItemId = 1;
    const juce::File presetDirectory;
    const juce::String presetExtension;
    juce::Value presetModifiedValue;
    juce::Value currentPresetValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
