// Shared pieces of the preset tests: a fresh home folder per test, scripted dialogs and a message pump.
#include "PresetTestSupport.h"

#include "core/ParameterIds.h"

#include <cstdlib>

namespace juce
{
    // JUCE's platform step of its message loop; runDispatchLoopUntil, which wraps it, needs modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace PresetTestSupport
{
    // Runs for the whole time even when the queue is empty, because a timer may fire late in the
    // interval. The dispatch call is told not to wait for messages, and the one-millisecond sleep
    // keeps an idle loop from spinning.
    void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    //==============================================================================
    ScopedHome::ScopedHome()
    {
        // Must be a writable array, since mkdtemp replaces the X characters in place with the name
        // it created.
        char folderTemplate[] = "/tmp/dirazozu2-preset-home-XXXXXX";

        // Without a folder of their own the tests would create and delete presets in the real home
        // folder, so the process ends here.
        if (::mkdtemp (folderTemplate) == nullptr)
            std::abort();

        folder = juce::File (folderTemplate);

        // The XDG variables take precedence over HOME where they are set, so redirecting HOME
        // alone could still lead to the user's own folders.
        const std::pair<const char*, juce::String> variables[] {
            { "HOME", folder.getFullPathName() },
            { "XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName() },
            { "XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName() },
            { "XDG_CACHE_HOME", folder.getChildFile (".cache").getFullPathName() },
        };

        for (const auto& [name, value] : variables)
        {
            const auto* previous = std::getenv (name);
            // Stored as a string of its own because the pointer from getenv may no longer be valid
            // after the setenv that follows.
            previousValues.emplace_back (name, previous != nullptr ? previous : "");
            ::setenv (name, value.toRawUTF8(), 1);
        }
    }

    ScopedHome::~ScopedHome()
    {
        for (const auto& [name, value] : previousValues)
            ::setenv (name.c_str(), value.c_str(), 1);

        // Passing false means links are not followed, so a link inside the folder is removed
        // without touching what it points to.
        folder.deleteRecursively (false);
    }

    //==============================================================================
    ScriptedFileDialogs::ScriptedFileDialogs() = default;

    ScriptedFileDialogs::~ScriptedFileDialogs()
    {
        *alive = false;
    }

    void ScriptedFileDialogs::choose (const Request& request, Completion onChosen)
    {
        requests.push_back (request);

        // Keeps its empty path when the script has run out of answers, so an unscripted dialog
        // counts as cancelled.
        juce::File answer;

        if (! answers.empty())
        {
            answer = answers.front();
            answers.pop_front();
        }

        // The lambda holds its own share of the flag. That lets it check the flag after this
        // object is destroyed, when reading any member would be invalid.
        juce::MessageManager::callAsync ([this, stillAlive = alive, answer, onChosen = std::move (onChosen)]
        {
            if (! *stillAlive)
                return;

            onChosen (answer);

            if (afterAnswer != nullptr)
                afterAnswer();
        });
    }

    //==============================================================================
    juce::File PresetFixture::presetFolderIn (const juce::File& homeFolder)
    {
        return homeFolder.getChildFile ("Documents/Velmora/Presets/Dirazozu2");
    }

    ScriptedFileDialogs& PresetFixture::scriptDialogs (RavazazidAudioProcessor& processor)
    {
        auto dialogs = std::make_unique<ScriptedFileDialogs>();
        // Taken before the pointer is moved; the move transfers ownership but leaves the object at
        // its address, so the reference stays good.
        auto& result = *dialogs;
        processor.getPresetManager().setFileDialogs (std::move (dialogs));
        return result;
    }

    juce::MemoryBlock PresetFixture::stateOf (RavazazidAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    float PresetFixture::valueOf (RavazazidAudioProcessor& processor, const juce::String& id)
    {
        // Reads the live value in the parameter's own units, which is current even before the
        // timer has copied it into the state tree.
        return processor.getValueTreeState().getRawParameterValue (id)->load();
    }

    void PresetFixture::setValue (RavazazidAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        // The host interface works in 0 to 1, so the value in real units has to be converted
        // first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void PresetFixture::writePreset (const juce::File& file, float postGainDb)
    {
        // A separate processor keeps the one under test untouched. Like any other, it creates
        // Default.rcp if that is missing.
        RavazazidAudioProcessor source;
        setValue (source, ParameterIds::postGain, postGainDb);
        file.getParentDirectory().createDirectory();
        // Passing a file skips the dialog, so the preset is on disk when the call returns.
        source.getPresetManager().savePresetInternal (nullptr, file);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    }

    juce::MemoryBlock PresetFixture::bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
}
