// The system's file chooser behind the preset dialog seam.
#include "NativePresetFileDialogs.h"

NativePresetFileDialogs::~NativePresetFileDialogs() = default;

void NativePresetFileDialogs::choose (const Request& request, Completion onChosen)
{
    if (isOpen)
        return;

    constexpr bool useNativeDialog = true;
    constexpr bool treatFilePackagesAsFolders = false;

    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFileOrDirectory, request.filePatterns,
                                                   useNativeDialog, treatFilePackagesAsFolders, nullptr);
    isOpen = true;

    // Without modal loops (JUCE's default) the dialog can only run asynchronously, so the caller's remaining
    // steps run here, once the user has answered.
    chooser->launchAsync (request.flags, [this, onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
    {
        isOpen = false;
        const auto chosen = finished.getResult();

        if (onChosen != nullptr)
            onChosen (chosen);
    });
}
