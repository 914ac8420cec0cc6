// The Standalone program: JUCE's Standalone window and player around the plug-in, with the audio device chosen by
// StandaloneDevices, and a command line that answers --help and --version.
#include "StandaloneDevices.h"

#include "console/QuietStandardOutput.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
    const char* const usage =
        "Usage: dirazozu2 [--help | --version]\n"
        "\n"
        "Opens DirazozU2's editor in a window of its own and plays the audio input through the plug-in to the\n"
        "audio output. It plays through the device chosen in Options > Audio/MIDI Settings; until one is chosen,\n"
        "through JACK when a JACK server runs, otherwise through ALSA's default device. As a JACK client it is\n"
        "called DirazozU2, with the ports in_left, in_right, out_left and out_right.\n"
        "\n"
        "Settings are kept in ~/.config/DirazozU2.settings, presets in ~/Documents/Velmora/Presets/Dirazozu2.\n"
        "\n"
        "  -h, --help     print this and end\n"
        "  -V, --version  print the version and end\n";

    class StandaloneApplication final : public juce::JUCEApplication
    {
    public:
        StandaloneApplication()
        {
            // Where JUCE's own Standalone keeps its settings, so that settings saved by earlier versions hold.
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.osxLibrarySubFolder = "Application Support";
           #if JUCE_LINUX || JUCE_BSD
            options.folderName = "~/.config";
           #endif
            properties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override { return JucePlugin_Name; }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            if (! answeredCommandLine (getCommandLineParameterArray()))
                openWindow();
        }

        void shutdown() override
        {
            window = nullptr;
            properties.saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            if (window != nullptr)
                window->pluginHolder->savePluginState();

            // A dialog still open (the audio settings, a file chooser) is closed first, then quit is asked again.
            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
                juce::Timer::callAfterDelay (100, [] { if (auto* app = getInstance()) app->systemRequestedQuit(); });
            else
                quit();
        }

    private:
        /** Prints what the command line asks for and quits, returning true; false when the window should open. */
        bool answeredCommandLine (const juce::StringArray& arguments)
        {
            if (arguments.isEmpty())
                return false;

            if (arguments.contains ("-h") || arguments.contains ("--help"))
                std::cout << usage << std::flush;
            else if (arguments.contains ("-V") || arguments.contains ("--version"))
                std::cout << getApplicationName() << " " << getApplicationVersion() << std::endl;
            else
            {
                std::cerr << "dirazozu2: unknown option " << arguments[0] << "\n\n" << usage << std::flush;
                setApplicationReturnValue (2);
            }

            quit();
            return true;
        }

        void openWindow()
        {
            auto* settings = properties.getUserSettings();

            // The window's player opens the device its settings name as soon as it is made, when JACK is not yet
            // one of the device types: it is made with that choice put aside and no device, and the device is
            // opened once the types are complete. The choice is back in the settings before anything saves them.
            auto chosenDevice = settings->getXmlValue (deviceSetupKey);
            settings->removeValue (deviceSetupKey);
            const auto noDevice = StandaloneDevices::noDeviceYet();

           #ifdef JucePlugin_PreferredChannelConfigurations
            const juce::StandalonePluginHolder::PluginInOuts layouts[] { JucePlugin_PreferredChannelConfigurations };
            const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels (layouts, juce::numElementsInArray (layouts));
           #else
            const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels;
           #endif

            {
                // The plug-in prints a summary of each network it builds while it is made: not a player's concern.
                const QuietStandardOutput quietWhileMade;
                window = std::make_unique<juce::StandaloneFilterWindow> (
                    getApplicationName(),
                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                    settings, false, juce::String(), &noDevice, channels);
            }

            if (chosenDevice != nullptr)
                settings->setValue (deviceSetupKey, chosenDevice.get());

            window->setVisible (true);

            // Opened from the message loop, after the player has taken the input's mute setting from the
            // settings (a value JUCE passes on by message): opened now, the first blocks would play muted.
            juce::MessageManager::callAsync ([this, chosen = std::shared_ptr<juce::XmlElement> (chosenDevice.release())]
            {
                if (window == nullptr)
                    return;

                auto& holder = *window->pluginHolder;
                StandaloneDevices::addJack (holder.deviceManager, getApplicationName());
                StandaloneDevices::openChosenOrDefault (holder.deviceManager, holder.getNumInputChannels(),
                                                        holder.getNumOutputChannels(), chosen.get());
            });
        }

        // The key under which JUCE's Standalone saves the device manager's state.
        static constexpr const char* deviceSetupKey = "audioSetup";

        juce::ApplicationProperties properties;
        std::unique_ptr<juce::StandaloneFilterWindow> window;
    };
}

JUCE_CREATE_APPLICATION_DEFINE (StandaloneApplication)
