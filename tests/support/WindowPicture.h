// What an X window shows on screen, read through Xlib.
#pragma once

#include <juce_graphics/juce_graphics.h>

/** Reads a window's pixels, child windows included (a plug-in's editor is a child window of the host's), as the
    display shows them. JUCE's createSnapshotOfNativeWindow does the same, but its XBitmapImage leaves the flag for
    shared memory unset when it wraps a read image and reads that flag when the picture is freed. */
class WindowPicture
{
public:
    /** An RGB picture of the window, or an invalid image when the display or the window cannot be read. */
    static juce::Image capture (void* nativeWindow);
};
