// The plug-in's editor as its LV2 user interface, embedded in the host's window.
#pragma once

#include "LV2Plugin.h"
#include "PortLayout.h"

#include <lv2/ui/ui.h>

#include <array>

/** The host's UI thread drives JUCE's message loop while any editor is open (the plug-in's own message thread
    waits meanwhile): the host creates, feeds and destroys the editor on that thread and calls idle() there. */
class EditorMessageLoop
{
public:
    EditorMessageLoop();
    ~EditorMessageLoop();

    /** Dispatches whatever messages and window events are waiting, then returns. */
    void dispatchPending();

private:
    juce::SharedResourcePointer<PluginMessageThread> messageThread;

    JUCE_DECLARE_NON_COPYABLE (EditorMessageLoop)
};

/** Shows the processor's own editor (through the host's instance access) inside the host's parent window. The
    host owns the control ports: a knob turned in the editor reaches the host as a port write, inside a touch
    gesture where the host offers one, so that automation records it, and so does every value a preset loaded in
    the editor brings. A state of the plug-in's first LV2, which came without port values, is written to the host
    once at the next idle (or when the editor opens, if it was restored before), and so is the drive quality
    whenever the processor holds another one than the host shows. The knobs follow the processor, which follows
    the ports. */
class LV2EditorUi : private juce::ComponentListener,
                    private juce::AudioProcessorListener
{
public:
    /** nullptr when a required feature is missing. */
    static std::unique_ptr<LV2EditorUi> create (LV2UI_Write_Function write, LV2UI_Controller controller,
                                                LV2UI_Widget* widget, const LV2_Feature* const* features);
    ~LV2EditorUi() override;

    /** A control port's value, as the host holds it now. */
    void portEvent (uint32_t portIndex, uint32_t bufferSize, uint32_t format, const void* buffer);

    /** Dispatches the editor's messages and tells the host what the processor holds that the host does not. */
    int idle();

    /** The host resizes the window; the editor keeps its proportions and limits. */
    int hostResize (int width, int height);

private:
    LV2EditorUi (LV2Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller, void* parentWindow,
                 const LV2UI_Resize* resize, const LV2UI_Touch* touch);

    /** The window inside the host's: holds the editor and fits it to the sizes the host gives. */
    class Window : public juce::Component
    {
    public:
        explicit Window (LV2EditorUi& owner) : ui (owner) { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void resized() override;

    private:
        LV2EditorUi& ui;
    };

    void writeToHost (uint32_t portIndex, float value);
    void sendProcessorValuesTheHostLacks (bool parametersToo);
    void requestHostResize();

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    // First made and last gone: everything below lives and dies on the thread the loop made the message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::SharedResourcePointer<EditorMessageLoop> messageLoop;
    LV2Plugin& plugin;
    const LV2UI_Write_Function writeFunction;
    const LV2UI_Controller controller;
    const LV2UI_Resize* const hostResizeFeature;
    const LV2UI_Touch* const touchFeature;

    // The value each control port holds in the host, as far as the editor knows: what the host sent last, or
    // what the editor wrote last. NaN before either.
    std::array<float, PortLayout::numPorts> hostValues;
    int portlessRestoresWritten = 0;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Window> window;
    bool resizingForHost = false;

    JUCE_DECLARE_NON_COPYABLE (LV2EditorUi)
};
