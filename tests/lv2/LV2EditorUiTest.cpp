// The editor as the LV2 plug-in's user interface, in a host window of the test's own on the virtual display: a knob
// turned with the real mouse reaches the host as a port write inside a touch gesture; the knobs follow the host's
// controls without writing them back; what a restore brings is written to the host.
#include "BuildPaths.h"
#include "LV2TestHost.h"
#include "editor/DesktopWindows.h"
#include "editor/MessagePump.h"
#include "editor/EditorHarness.h"
#include "render/ChildCommand.h"
#include "support/PrivateDisplay.h"
#include "support/WindowPicture.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
    /** The host's side of one open editor: the window it sits in, what it wrote and touched. */
    class HostedEditor
    {
    public:
        explicit HostedEditor (LV2TestHost& hostToUse) : host (hostToUse)
        {
            DesktopWindows::allowOnBareDisplay();
            window.setSize (800, 800);
            window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window.setVisible (true);
            MessagePump::run (200);

            auto* library = ::dlopen (juce::File (DIRAZOZU2_LV2_BUNDLE).getChildFile ("libDirazozU2.so")
                                          .getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
            using Entry = const LV2UI_Descriptor* (*) (uint32_t);
            const auto entry = library != nullptr ? reinterpret_cast<Entry> (::dlsym (library, "lv2ui_descriptor")) : nullptr;
            descriptor = entry != nullptr ? entry (0) : nullptr;
            if (descriptor == nullptr)
                return;

            map = { &host, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<LV2TestHost*> (h)->map (uri); } };
            resize = { this, [] (LV2UI_Feature_Handle h, int width, int height)
                       { static_cast<HostedEditor*> (h)->sizes.push_back ({ width, height }); return 0; } };
            touch = { this, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed)
                      { static_cast<HostedEditor*> (h)->events.push_back ({ port, grabbed ? touchBegin : touchEnd }); } };
            featureData = { { LV2_INSTANCE_ACCESS_URI, host.getHandle() }, { LV2_UI__parent, window.getWindowHandle() },
                            { LV2_UI__resize, &resize }, { LV2_UI__touch, &touch }, { LV2_URID__map, &map } };
            for (auto& feature : featureData)
                features.push_back (&feature);
            features.push_back (nullptr);

            LV2UI_Widget widget = nullptr;
            handle = descriptor->instantiate (descriptor, PortLayout::pluginUri, DIRAZOZU2_LV2_BUNDLE,
                                              [] (LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* data)
                                              {
                                                  if (format == 0 && size == sizeof (float))
                                                      static_cast<HostedEditor*> (c)->events.push_back ({ port, *static_cast<const float*> (data) });
                                              },
                                              this, &widget, features.data());
            idle = handle != nullptr ? static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface))
                                     : nullptr;
        }

        ~HostedEditor()
        {
            if (handle != nullptr)
                descriptor->cleanup (handle);
        }

        bool isOpen() const noexcept { return handle != nullptr && idle != nullptr; }

        /** What a host does between audio blocks: runs the plug-in, tells the editor of its ports, calls idle. */
        void pump (int milliseconds)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
            while (juce::Time::getMillisecondCounter() < end)
            {
                host.run (256);
                for (uint32_t port = 0; port < PortLayout::numPorts; ++port)
                    if (PortLayout::isStateControl (PortLayout::ports[port].role))
                        descriptor->port_event (handle, port, sizeof (float), 0, &host.control (PortLayout::ports[port].symbol));
                idle->idle (handle);
                MessagePump::run (10);
            }
        }

        /** The editor's picture, as the host's window shows it. */
        juce::Image snapshot() { return WindowPicture::capture (window.getWindowHandle()); }

        static constexpr float touchBegin = 1000.0f, touchEnd = -1000.0f;
        struct Event
        {
            uint32_t port;
            float value; // a write, or touchBegin and touchEnd
        };

        std::vector<Event> writesTo (uint32_t port) const
        {
            std::vector<Event> found;
            for (const auto& event : events)
                if (event.port == port)
                    found.push_back (event);
            return found;
        }

        juce::Component window;
        std::vector<Event> events;
        std::vector<std::pair<int, int>> sizes;

    private:
        LV2TestHost& host;
        const LV2UI_Descriptor* descriptor = nullptr;
        LV2UI_Handle handle = nullptr;
        const LV2UI_Idle_Interface* idle = nullptr;
        LV2_URID_Map map {};
        LV2UI_Resize resize {};
        LV2UI_Touch touch {};
        std::vector<LV2_Feature> featureData;
        std::vector<const LV2_Feature*> features;
    };

    uint32_t portOf (const char* symbol)
    {
        for (uint32_t i = 0; i < PortLayout::numPorts; ++i)
            if (std::strcmp (PortLayout::ports[i].symbol, symbol) == 0)
                return i;
        return PortLayout::numPorts;
    }

    /** Where a control of the editor lies in the host's window, from an editor of the test's own at the same size. */
    juce::Rectangle<int> boundsInWindow (const juce::String& name, int editorWidth)
    {
        EditorHarness harness;
        auto& editor = harness.open();
        editor.setSize (editorWidth, editorWidth * RavazazidAudioProcessorEditor::designHeight / RavazazidAudioProcessorEditor::designWidth);
        return editor.getLocalArea (&harness.child (name), harness.child (name).getLocalBounds());
    }

    void runXdotool (const juce::StringArray& arguments)
    {
        const auto run = ChildCommand::run ("xdotool", arguments, juce::File::getCurrentWorkingDirectory());
        ASSERT_EQ (run.exitStatus, 0) << run.output;
    }

    juce::Image region (const juce::Image& image, juce::Rectangle<int> area)
    {
        return image.getClippedImage (area).createCopy();
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

TEST (LV2EditorUiTest, KnobsReachTheHostAsPortWritesAndFollowTheHostsControls)
{
    // The real mouse must find the editor's knob where it was put, under no other test's window.
    const auto& display = PrivateDisplay::forThisProcess();
    ASSERT_TRUE (display.getError().isEmpty()) << display.getError();

    LV2TestHost host ({ 48000.0, 256, 0, false });
    ASSERT_TRUE (host.isInstantiated());
    host.activate();
    HostedEditor editor (host);
    ASSERT_TRUE (editor.isOpen());
    editor.pump (500);

    // The editor asked for its own size (three quarters of the design on a first open) and wrote nothing: the
    // host's ports hold what the processor holds.
    ASSERT_FALSE (editor.sizes.empty());
    const auto width = editor.sizes.back().first;
    EXPECT_EQ (width, (int) (RavazazidAudioProcessorEditor::designWidth * 0.75));
    EXPECT_TRUE (editor.events.empty());

    // A real drag upwards on the PostGain knob, through the X server.
    const auto knob = boundsInWindow ("PostGain", width);
    const auto onScreen = editor.window.getScreenPosition() + knob.getCentre();
    runXdotool ({ "mousemove", juce::String (onScreen.x), juce::String (onScreen.y), "mousedown", "1" });
    editor.pump (200);
    for (int step = 1; step <= 6; ++step)
    {
        runXdotool ({ "mousemove", juce::String (onScreen.x), juce::String (onScreen.y - 10 * step) });
        editor.pump (60);
    }
    runXdotool ({ "mouseup", "1" });
    editor.pump (300);

    const auto postGain = portOf ("postgain");
    const auto events = editor.writesTo (postGain);
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().value, HostedEditor::touchBegin);
    EXPECT_EQ (events.back().value, HostedEditor::touchEnd);
    const auto written = events[events.size() - 2].value;
    EXPECT_GT (written, 0.0f) << "dragging up raises the level";
    // Only that control was written.
    EXPECT_EQ (editor.events.size(), events.size());

    // The host takes the write into its port; the plug-in already holds it.
    host.control ("postgain") = written;
    editor.pump (200);
    EXPECT_EQ (editor.events.size(), events.size()) << "an echo of the host's own value";

    // The host moves its control (automation, its own widget): the knob follows, each time to the same picture,
    // and nothing goes back. Each value differs from the one before, so the knob is read once it has changed (a
    // loaded machine under a sanitizer took longer than 400 ms now and then), and again after a further pump.
    const auto knobPicture = [&]
    {
        const auto picture = editor.snapshot();
        return picture.isValid() ? region (picture, knob) : juce::Image();
    };
    auto shown = knobPicture();
    ASSERT_TRUE (shown.isValid()) << "the host's window could not be read";
    std::vector<juce::Image> pictures;
    for (const auto value : { 24.0f, written, 24.0f, written })
    {
        host.control ("postgain") = value;
        const auto before = shown;
        for (int waited = 0; waited < 10000 && samePixels (shown, before); waited += 100)
        {
            editor.pump (100);
            shown = knobPicture();
            ASSERT_TRUE (shown.isValid()) << "the host's window could not be read";
        }
        editor.pump (200);
        shown = knobPicture();
        ASSERT_TRUE (shown.isValid()) << "the host's window could not be read";
        pictures.push_back (shown);
    }
    EXPECT_FALSE (samePixels (pictures[0], pictures[1])) << "the knob did not follow the host";
    EXPECT_TRUE (samePixels (pictures[0], pictures[2])) << "the knob showed +24 dB differently the second time";
    EXPECT_TRUE (samePixels (pictures[1], pictures[3])) << "the knob did not come back";
    EXPECT_EQ (editor.events.size(), events.size());
}

TEST (LV2EditorUiTest, WritesToTheHostWhatARestoreBrings)
{
    const auto& display = PrivateDisplay::forThisProcess();
    ASSERT_TRUE (display.getError().isEmpty()) << display.getError();

    LV2TestHost host ({ 48000.0, 256, 0, false });
    ASSERT_TRUE (host.isInstantiated());
    host.activate();
    HostedEditor editor (host);
    ASSERT_TRUE (editor.isOpen());
    editor.pump (300);

    // A session of the first LV2 (its settings as JUCE's text), restored while the ports hold the defaults.
    RavazazidAudioProcessor processor;
    for (const auto& [id, value] : std::map<juce::String, float> { { "predrive", -20.0f }, { "drivetype", 6.0f },
                                                                   { "poweR power", 0.0f } })
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.setDriveQuality (RavazazidAudioProcessor::DriveQuality::high);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto text = state.toBase64Encoding();
    ASSERT_EQ (host.restore ({ { LV2TestHost::legacyStateKey(),
                                 { LV2_ATOM__String, { text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8() + 1 } } } }),
               LV2_STATE_SUCCESS);
    editor.pump (300);

    std::map<std::string, float> written;
    for (const auto& event : editor.events)
        written[PortLayout::ports[event.port].symbol] = event.value;
    const std::map<std::string, float> expected { { "predrive", -20.0f }, { "drivetype", 6.0f }, { "power", 0.0f },
                                                  { "quality", 1.0f } };
    EXPECT_EQ (written, expected);
}
