// A processor with its editor for tests, the editor's settings kept in a temporary folder.
#include "EditorHarness.h"

#include "DesktopWindows.h"
#include "MessagePump.h"

// A name of its own: one merely free in the shared temporary folder when asked could be taken by a test running
// beside this one too, whose harness would then write or delete this one's settings.
EditorHarness::EditorHarness()
    : settingsFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("dirazozu2-editor-settings-" + juce::Uuid().toString()))
{
    settingsFolder.createDirectory();
}

EditorHarness::~EditorHarness()
{
    close();
    settingsFolder.deleteRecursively();
}

RavazazidAudioProcessorEditor& EditorHarness::open()
{
    jassert (openEditor == nullptr);
    openEditor = std::make_unique<RavazazidAudioProcessorEditor> (processor, settingsOptions());
    return *openEditor;
}

RavazazidAudioProcessorEditor& EditorHarness::openAtFullSize()
{
    writeStoredRatio ("1.0");
    return open();
}

void EditorHarness::close()
{
    if (openEditor != nullptr && openEditor->isOnDesktop())
        openEditor->removeFromDesktop();

    openEditor.reset();
}

RavazazidAudioProcessorEditor& EditorHarness::editor()
{
    jassert (openEditor != nullptr);
    return *openEditor;
}

void EditorHarness::showOnDesktop()
{
    DesktopWindows::allowOnBareDisplay();
    auto& window = editor();
    window.setTopLeftPosition (40, 40);
    window.addToDesktop (0);
    window.setVisible (true);
    MessagePump::runUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }, 2000);
    MessagePump::run (50);
}

juce::PropertiesFile::Options EditorHarness::settingsOptions() const
{
    return EditorSettings::optionsInFolder (settingsFolder);
}

juce::File EditorHarness::settingsFile() const
{
    return settingsOptions().getDefaultFile();
}

void EditorHarness::writeStoredRatio (const juce::String& text)
{
    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", EditorSettings::sizeRatioKey);
    value->setAttribute ("val", text);
    settingsFile().getParentDirectory().createDirectory();
    properties.writeTo (settingsFile());
}

juce::String EditorHarness::storedRatioText() const
{
    if (const auto xml = juce::parseXML (settingsFile()))
        if (auto* value = xml->getChildByAttribute ("name", EditorSettings::sizeRatioKey))
            return value->getStringAttribute ("val");

    return {};
}

juce::Component& EditorHarness::child (const juce::String& name)
{
    for (auto* component : editor().getChildren())
        if (component->getName() == name)
            return *component;

    throw std::runtime_error ("the editor has no child named " + name.toStdString());
}

juce::Slider& EditorHarness::slider (const juce::String& name)
{
    if (auto* found = dynamic_cast<juce::Slider*> (&child (name)))
        return *found;

    throw std::runtime_error (name.toStdString() + " is not a slider");
}

PresetBox& EditorHarness::presetBox()
{
    for (auto* component : editor().getChildren())
        if (auto* box = dynamic_cast<PresetBox*> (component))
            return *box;

    throw std::runtime_error ("the editor has no preset selector");
}

juce::RangedAudioParameter& EditorHarness::parameter (const juce::String& id)
{
    auto* found = processor.getValueTreeState().getParameter (id);

    if (found == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());

    return *found;
}

float EditorHarness::plainValue (const juce::String& id)
{
    auto& p = parameter (id);
    return p.convertFrom0to1 (p.getValue());
}

void EditorHarness::setPlainValue (const juce::String& id, float plainValue)
{
    auto& p = parameter (id);
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}
