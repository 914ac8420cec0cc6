// The open and save dialogs of the presets, behind a seam so that tests can answer them without a window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PresetFileDialogs
{
public:
    /** What a dialog shows: the arguments of juce::FileChooser and its launch flags. */
    struct Request
    {
        juce::String title;
        juce::File initialFileOrDirectory;
        juce::String filePatterns;
        int flags = 0;
    };

    /** Receives the chosen file, or a file with no path when the user cancelled. */
    using Completion = std::function<void (const juce::File& chosen)>;

    virtual ~PresetFileDialogs() = default;

    /** Shows the dialog and returns at once; the completion runs later on the message thread. A request made
        while another dialog is still open is dropped, so a double click cannot stack two dialogs. */
    virtual void choose (const Request& request, Completion onChosen) = 0;
};
