// Lets a test process put JUCE windows on an X display that has no window manager, as under Xvfb.
#pragma once

namespace DesktopWindows
{
    /** Call before a component goes on the desktop. JUCE sets WM_PROTOCOLS on every window, an atom that only
        a window manager creates; JUCE applications survive the display's complaint through an error handler
        JUCE installs for them, but a test binary is not a JUCE application and Xlib's default handler would end
        it. This installs the same forgiving handler, once. */
    void allowOnBareDisplay();
}
