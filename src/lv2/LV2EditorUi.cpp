// The plug-in's editor as its LV2 user interface, embedded in the host's window.
#include "LV2EditorUi.h"

#include <lv2/instance-access/instance-access.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    template <typename Data>
    Data findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return static_cast<Data> ((*feature)->data);
        return nullptr;
    }

}

EditorMessageLoop::EditorMessageLoop()
{
    messageThread->stop();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

EditorMessageLoop::~EditorMessageLoop()
{
    messageThread->start();
}

void EditorMessageLoop::dispatchPending()
{
    // The host's UI thread became the message thread when the first editor opened. Naming it again on every idle
    // call would write the message thread's identity while another thread (a state restore taking the message
    // manager's lock) reads it; only a host that moved its UI to another thread needs the write.
    auto* messageManager = juce::MessageManager::getInstance();
    if (! messageManager->isThisTheMessageThread())
        messageManager->setCurrentThreadAsMessageThread();

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

std::unique_ptr<LV2EditorUi> LV2EditorUi::create (LV2UI_Write_Function write, LV2UI_Controller controller,
                                                  LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto* instance = findFeature<LV2Plugin*> (features, LV2_INSTANCE_ACCESS_URI);
    auto* parent = findFeature<void*> (features, LV2_UI__parent);

    // Without the processor there is nothing to show; the host's own controls still do everything.
    if (instance == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
        return {};

    std::unique_ptr<LV2EditorUi> ui (new LV2EditorUi (*instance, write, controller, parent,
                                                      findFeature<const LV2UI_Resize*> (features, LV2_UI__resize),
                                                      findFeature<const LV2UI_Touch*> (features, LV2_UI__touch)));
    if (ui->editor == nullptr)
        return {};

    *widget = ui->window->getWindowHandle();
    return ui;
}

LV2EditorUi::LV2EditorUi (LV2Plugin& pluginToShow, LV2UI_Write_Function write, LV2UI_Controller controllerToUse,
                          void* parentWindow, const LV2UI_Resize* resize, const LV2UI_Touch* touch)
    : plugin (pluginToShow), writeFunction (write), controller (controllerToUse), hostResizeFeature (resize),
      touchFeature (touch)
{
    hostValues.fill (std::numeric_limits<float>::quiet_NaN());

    auto& processor = plugin.getProcessor();
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    window = std::make_unique<Window> (*this);
    window->setSize (editor->getWidth(), editor->getHeight());
    window->addAndMakeVisible (*editor);
    window->addToDesktop (0, parentWindow);
    window->setVisible (true);
    editor->addComponentListener (this);
    processor.addListener (this);
    requestHostResize();
}

LV2EditorUi::~LV2EditorUi()
{
    auto& processor = plugin.getProcessor();
    processor.removeListener (this);

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    window.reset();
}

void LV2EditorUi::writeToHost (uint32_t portIndex, float value)
{
    hostValues[portIndex] = value;
    writeFunction (controller, portIndex, sizeof (float), 0, &value);
}

void LV2EditorUi::portEvent (uint32_t portIndex, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    if (portIndex >= PortLayout::numPorts || format != 0 || bufferSize != sizeof (float) || buffer == nullptr)
        return;

    const auto value = *static_cast<const float*> (buffer);
    if (std::isfinite (value))
        hostValues[portIndex] = value;
}

void LV2EditorUi::sendProcessorValuesTheHostLacks (bool parametersToo)
{
    for (uint32_t port = 0; port < PortLayout::numPorts; ++port)
    {
        const auto role = PortLayout::ports[port].role;
        if (role != PortLayout::Role::quality && ! (parametersToo && role == PortLayout::Role::parameter))
            continue;

        const auto value = plugin.getControlValue (port);
        const auto lastSeen = plugin.getLastPortValue (port);

        // The processor holds what the host's port held when it last moved: the host shows it already, even if
        // its note of that has not reached the editor yet.
        if (lastSeen.has_value() && plugin.snapControlValue (port, *lastSeen) == value)
            continue;

        if (std::isnan (hostValues[port]) || plugin.snapControlValue (port, hostValues[port]) != value)
            writeToHost (port, value);
    }
}

int LV2EditorUi::idle()
{
    messageLoop->dispatchPending();

    const auto portlessRestores = plugin.getPortlessRestores();
    sendProcessorValuesTheHostLacks (portlessRestores != portlessRestoresWritten);
    portlessRestoresWritten = portlessRestores;
    return 0;
}

void LV2EditorUi::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    // Moves of the host's own controls, passed on by the plug-in, and the host's own restores go no further.
    if (plugin.isPassingOnHostMoves() || plugin.isRestoringForHost()
        || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;

    const auto port = PortLayout::indexOf (PortLayout::Role::parameter, parameterIndex);
    if (port < PortLayout::numPorts)
        writeToHost (port, plugin.getControlValue (port));
}

void LV2EditorUi::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    const auto port = PortLayout::indexOf (PortLayout::Role::parameter, parameterIndex);
    if (touchFeature != nullptr && port < PortLayout::numPorts)
        touchFeature->touch (touchFeature->handle, port, true);
}

void LV2EditorUi::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    const auto port = PortLayout::indexOf (PortLayout::Role::parameter, parameterIndex);
    if (touchFeature != nullptr && port < PortLayout::numPorts)
        touchFeature->touch (touchFeature->handle, port, false);
}

int LV2EditorUi::hostResize (int width, int height)
{
    const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
    window->setSize (width, height);
    return 0;
}

void LV2EditorUi::Window::resized()
{
    if (ui.editor != nullptr && ui.resizingForHost)
        ui.editor->setBoundsConstrained (getLocalBounds());
}

void LV2EditorUi::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        requestHostResize();
}

void LV2EditorUi::requestHostResize()
{
    if (editor == nullptr)
        return;

    const auto width = editor->getWidth(), height = editor->getHeight();
    if (! resizingForHost && hostResizeFeature != nullptr && hostResizeFeature->ui_resize != nullptr)
        hostResizeFeature->ui_resize (hostResizeFeature->handle, width, height);

    const juce::ScopedValueSetter<bool> own (resizingForHost, false);
    window->setSize (width, height);
}
