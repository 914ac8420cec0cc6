// The preset drop-down: its menu of preset files, the modified mark, and the preset actions.
#include "PresetBox.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <climits>
 #include <cstdlib>
#endif

namespace
{
    // The folder's path with every symbolic link resolved, so that two paths to one folder compare equal.
    juce::String realPathOf (const juce::File& folder)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        char resolved[PATH_MAX];

        if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) != nullptr)
            return juce::String::fromUTF8 (resolved);
       #endif

        return folder.getFullPathName();
    }
}

PresetBox::PresetBox (ProcessorPresetManager& manager)
    : presetManager (manager),
      presetDirectory (manager.presetDirectory),
      presetExtension (manager.presetExtension)
{
    setTextWhenNothingSelected (nothingSelectedText);
    setTextWhenNoChoicesAvailable (emptyFolderText);
    onChange = [this] { loadSelectedPreset(); };

    updateValueRefs();
    presetManager.valueTreeState.state.addListener (this);
    refreshMenu();
}

PresetBox::~PresetBox()
{
    presetManager.valueTreeState.state.removeListener (this);
}

void PresetBox::updateValueRefs()
{
    auto& state = presetManager.valueTreeState.state;
    currentPresetValue.referTo (state.getPropertyAsValue (presetManager.currentPresetProperty, nullptr, true));
    presetModifiedValue.referTo (state.getPropertyAsValue (presetManager.presetModifiedProperty, nullptr, true));
}

void PresetBox::refreshMenu()
{
    presetManager.presetFiles.clearQuick();

    // Queues one run of the change handler when something was shown; it comes after this rebuild, so after a
    // save it loads the preset just written.
    clear (juce::sendNotificationAsync);

    populateMenu (*getRootMenu(), presetDirectory);
    nextItemId = 1;

    setText (currentPresetValue.toString(), juce::dontSendNotification);

    if ((bool) presetModifiedValue.getValue())
        setText (getItemText (getSelectedItemIndex()) + modifiedMarker, juce::dontSendNotification);
}

void PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    juce::StringArray visitedFolders;
    populateMenu (menu, folder, visitedFolders);
}

bool PresetBox::populateMenu (juce::PopupMenu& menu, const juce::File& folder, juce::StringArray& visitedFolders)
{
    // Links are followed, so a link back up the tree would otherwise make this walk endless; a second way into
    // a folder already listed adds nothing either.
    const auto realPath = realPathOf (folder);

    if (visitedFolders.contains (realPath))
        return false;

    visitedFolders.add (realPath);

    juce::Array<juce::File> presets;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::yes))
    {
        const auto& file = entry.getFile();

        if (file.getFileName().endsWithIgnoreCase (presetExtension))
        {
            // Sorted by full path without regard to case; an equal path goes after those already there.
            auto position = presets.size();

            while (position > 0 && presets.getReference (position - 1).getFullPathName()
                                       .compareIgnoreCase (file.getFullPathName()) > 0)
                --position;

            presets.insert (position, file);
        }
        else if (entry.isDirectory())
        {
            juce::PopupMenu subMenu;

            if (populateMenu (subMenu, file, visitedFolders))
                menu.addSubMenu (file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    for (const auto& preset : presets)
    {
        menu.addItem (nextItemId++, preset.getFileNameWithoutExtension(), true, false);
        presetManager.presetFiles.add (preset);
    }

    return true;
}

void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (isLoadingPreset)
        return;

    // Read from the tree the state holds now, which after a host's restore is not the one the values follow.
    auto state = presetManager.valueTreeState.state;
    const auto& modifiedProperty = presetManager.presetModifiedProperty;
    const auto& currentProperty = presetManager.currentPresetProperty;

    if (property == modifiedProperty)
    {
        if ((bool) state[modifiedProperty])
            setText (getItemText (getSelectedItemIndex()) + modifiedMarker, juce::dontSendNotification);
        else
            setText (state[currentProperty].toString(), juce::sendNotificationAsync);
    }
    else if (property == currentProperty)
    {
        state.setProperty (modifiedProperty, false, nullptr);
        refreshMenu();
    }
    else if (! (bool) state[modifiedProperty])
    {
        // The first change of anything else after a save or load; setting the flag comes back here.
        state.setProperty (modifiedProperty, true, nullptr);
    }
}

void PresetBox::loadSelectedPreset()
{
    const auto index = getSelectedItemIndex();

    if (index < 0)
        return;

    const auto& presetFiles = presetManager.presetFiles;
    const auto file = juce::isPositiveAndBelow (index, presetFiles.size()) ? presetFiles.getReference (index)
                                                                           : juce::File();

    if (file.exists())
    {
        loadPresetFromFile (file);
        return;
    }

    // The entry's file went away behind the editor's back: let the user find the preset instead.
    PresetFileDialogs::Request request;
    request.title = "Choose preset...";
    request.initialFileOrDirectory = presetDirectory;
    request.filePatterns = "*" + presetExtension;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The dialogs belong to the manager, which outlives this control; if the editor closed meanwhile, the
    // user's choice is still loaded.
    juce::Component::SafePointer<PresetBox> safeThis (this);
    auto& manager = presetManager;

    manager.getFileDialogs().choose (request, [safeThis, &manager] (const juce::File& chosen)
    {
        if (safeThis != nullptr)
            safeThis->loadPresetFromFile (chosen);
        else
            manager.loadPresetFile (chosen);
    });
}

void PresetBox::loadPresetFromFile (const juce::File& file)
{
    // The restore rewrites the tree; none of that is a change made by the user.
    const juce::ScopedValueSetter<bool> loading (isLoadingPreset, true);

    if (presetManager.loadPresetFile (file))
        updateValueRefs();
}

void PresetBox::savePresetAction()
{
    juce::Component::SafePointer<PresetBox> safeThis (this);

    presetManager.savePresetInternal (this, juce::File(), [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->refreshMenu();
    });
}

void PresetBox::selectNextPreset()
{
    const auto numItems = getNumItems();

    if (numItems == 0)
    {
        setSelectedId (0, juce::sendNotificationAsync);
        return;
    }

    setSelectedItemIndex ((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationAsync);
}

void PresetBox::selectPreviousPreset()
{
    const auto numItems = getNumItems();
    auto index = getSelectedItemIndex();

    if (index < 1)
        index = numItems;

    if (index - 1 < 0)
    {
        setSelectedId (0, juce::sendNotificationAsync);
        return;
    }

    setSelectedItemIndex (index - 1, juce::sendNotificationAsync);
}

void PresetBox::deleteSelectedPreset()
{
    const auto index = getSelectedItemIndex();
    const auto& presetFiles = presetManager.presetFiles;

    if (! juce::isPositiveAndBelow (index, presetFiles.size()))
        return;

    const auto file = presetFiles[index];

    if (! file.existsAsFile())
        return;

    file.deleteFile();
    presetModifiedValue = false;
    currentPresetValue = juce::String();
    refreshMenu();
    setSelectedId (0, juce::sendNotificationSync);
}
