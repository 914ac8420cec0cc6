// The preset folder, the default preset, and writing and reading preset files.
#include "ProcessorPresetManager.h"

#include "NativePresetFileDialogs.h"

namespace
{
    constexpr int writeBufferBytes = 16384;

    juce::File findPresetDirectory()
    {
        return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
            .getChildFile (ProcessorPresetManager::presetFolderPath);
    }
}

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& owner,
                                                juce::AudioProcessorValueTreeState& parameters)
    : processor (owner),
      valueTreeState (parameters),
      presetDirectory (findPresetDirectory()),
      fileDialogs (std::make_unique<NativePresetFileDialogs>())
{
    // Failures here are silent by design: without a folder the selector simply lists nothing.
    if (! presetDirectory.exists())
        presetDirectory.createDirectory();

    auto& state = valueTreeState.state;
    state.setProperty (currentPresetProperty, defaultPresetName, nullptr);
    state.setProperty (presetModifiedProperty, false, nullptr);

    const auto defaultFile = presetDirectory.getChildFile (juce::String (defaultPresetName) + presetExtension);

    // Never rewritten: the user may have saved their own idea of a default over it.
    if (! defaultFile.existsAsFile())
        savePresetInternal (nullptr, defaultFile);
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

void ProcessorPresetManager::setFileDialogs (std::unique_ptr<PresetFileDialogs> newDialogs)
{
    jassert (newDialogs != nullptr);
    fileDialogs = std::move (newDialogs);
}

void ProcessorPresetManager::savePresetInternal (juce::ValueTree::Listener* listenerToExclude, juce::File file,
                                                 std::function<void()> onSaved)
{
    if (file != juce::File())
    {
        writeStateAs (listenerToExclude, file);

        if (onSaved != nullptr)
            onSaved();

        return;
    }

    PresetFileDialogs::Request request;
    request.title = "Choose output file location...";
    request.initialFileOrDirectory = presetDirectory.getNonexistentChildFile ("New Preset", presetExtension, true);
    request.filePatterns = "*" + presetExtension;
    request.flags = juce::FileBrowserComponent::saveMode
                  | juce::FileBrowserComponent::canSelectFiles
                  | juce::FileBrowserComponent::warnAboutOverwriting;

    // The listener is only compared with the tree's listeners, never called, so it may have gone by the time
    // the user answers. A cancelled dialog ends the save: renaming the state to nothing would lose its name.
    fileDialogs->choose (request, [this, listenerToExclude, onSaved = std::move (onSaved)] (const juce::File& chosen)
    {
        if (chosen == juce::File())
            return;

        writeStateAs (listenerToExclude, chosen);

        if (onSaved != nullptr)
            onSaved();
    });
}

void ProcessorPresetManager::writeStateAs (juce::ValueTree::Listener* listenerToExclude, const juce::File& file)
{
    // Renamed before the bytes are taken, so the file carries its own name and a clear flag.
    auto& state = valueTreeState.state;
    state.setPropertyExcludingListener (listenerToExclude, currentPresetProperty, file.getFileNameWithoutExtension(),
                                        nullptr);
    state.setPropertyExcludingListener (listenerToExclude, presetModifiedProperty, false, nullptr);

    juce::MemoryBlock stateBytes;
    processor.getStateInformation (stateBytes);
    writePresetFile (file, stateBytes);
}

bool ProcessorPresetManager::writePresetFile (const juce::File& file, const juce::MemoryBlock& stateBytes) const
{
    if (stateBytes.isEmpty() || file.isDirectory())
        return false;

    // The new content goes to a file beside the target and replaces it only once fully written, so a full disk
    // or a failed write leaves the old preset as it was. The name keeps it out of the menu if it is ever left
    // behind: hidden, and not ending in the preset extension.
    const auto temporary = file.getParentDirectory().getNonexistentChildFile ("." + file.getFileName(), ".saving", false);
    const juce::TemporaryFile replacement (file, temporary);

    {
        juce::FileOutputStream stream (replacement.getFile(), writeBufferBytes);

        if (! stream.openedOk() || ! stream.write (stateBytes.getData(), stateBytes.getSize()))
            return false;

        stream.flush();

        if (stream.getStatus().failed())
            return false;
    }

    // JUCE's buffered stream does not report a short write (a disk that filled up part way), so the bytes that
    // reached the disk are compared with those that were meant to.
    juce::MemoryBlock written;

    if (! replacement.getFile().loadFileAsData (written) || written != stateBytes)
        return false;

    return replacement.overwriteTargetFileWithTemporary();
}

bool ProcessorPresetManager::loadPresetFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    juce::FileInputStream stream (file);

    if (! stream.openedOk() || stream.getTotalLength() > maxPresetFileBytes)
        return false;

    juce::MemoryBlock stateBytes;

    // The length was taken before reading; a file that grew since is cut at the limit and then fails to parse.
    stream.readIntoMemoryBlock (stateBytes, (ssize_t) maxPresetFileBytes);
    processor.setStateInformation (stateBytes.getData(), (int) stateBytes.getSize());
    return true;
}
