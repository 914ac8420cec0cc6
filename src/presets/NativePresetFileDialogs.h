// The preset dialogs as the user sees them: the system's own file chooser.
#pragma once

#include "PresetFileDialogs.h"

#include <memory>

class NativePresetFileDialogs : public PresetFileDialogs
{
public:
    NativePresetFileDialogs() = default;
    ~NativePresetFileDialogs() override;

    void choose (const Request& request, Completion onChosen) override;

private:
    // The chooser must outlive its asynchronous callback; it is kept until the next dialog or until this
    // object goes (which cancels the callback).
    std::unique_ptr<juce::FileChooser> chooser;
    bool isOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativePresetFileDialogs)
};
