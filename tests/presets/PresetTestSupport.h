// Shared pieces of the preset tests: a fresh home folder per test, scripted dialogs and a message pump.
#pragma once

#include "core/PluginProcessor.h"
#include "presets/PresetFileDialogs.h"
#include "presets/ProcessorPresetManager.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace PresetTestSupport
{
    /** Dispatches messages and timers for the given time, as the application's loop would. */
    void pumpMessages (int milliseconds);

    /** Points HOME and the XDG folders at a new empty folder for the life of this object. */
    class ScopedHome
    {
    public:
        ScopedHome();
        ~ScopedHome();

        const juce::File& getFolder() const noexcept { return folder; }

    private:
        juce::File folder;
        std::vector<std::pair<std::string, std::string>> previousValues;
    };

    /** Answers each dialog with the next scripted file (a file with no path cancels), later, from the message
        loop, as the real dialogs do. Answers never arrive after this object is gone. */
    class ScriptedFileDialogs : public PresetFileDialogs
    {
    public:
        ScriptedFileDialogs();
        ~ScriptedFileDialogs() override;

        void choose (const Request& request, Completion onChosen) override;

        std::deque<juce::File> answers;
        std::vector<Request> requests;

        /** Runs right after an answer was handled, before anything that answer queued. */
        std::function<void()> afterAnswer;

    private:
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    };

    /** A processor and its preset manager in the test's own home folder, with scripted dialogs. */
    struct PresetFixture : public ::testing::Test
    {
        ScopedHome home;

        static juce::File presetFolderIn (const juce::File& homeFolder);
        juce::File presetFolder() const { return presetFolderIn (home.getFolder()); }

        /** Installs scripted dialogs in the processor's manager and returns them. */
        static ScriptedFileDialogs& scriptDialogs (RavazazidAudioProcessor& processor);

        static juce::MemoryBlock stateOf (RavazazidAudioProcessor& processor);
        static float valueOf (RavazazidAudioProcessor& processor, const juce::String& id);
        static void setValue (RavazazidAudioProcessor& processor, const juce::String& id, float value);

        /** Writes a preset file whose state differs from the default in "postgain" only. */
        static void writePreset (const juce::File& file, float postGainDb);
        static juce::MemoryBlock bytesOf (const juce::File& file);
    };
}
