// Installs, for the test process, the forgiving X error handler that JUCE gives its own applications.
#include "DesktopWindows.h"

#if defined(__linux__)
 #include <dlfcn.h>
#endif

namespace DesktopWindows
{
   #if defined(__linux__)
    namespace
    {
        // Xlib's types, declared here because the tests do not build against Xlib's headers.
        struct Display;
        struct XErrorEvent;
        using ErrorHandler = int (*) (Display*, XErrorEvent*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        int ignoreError (Display*, XErrorEvent*) { return 0; }
    }

    void allowOnBareDisplay()
    {
        static const bool installed = []
        {
            // The same library JUCE loads, so the handler is the one its connection reports to.
            if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
                if (auto* setHandler = reinterpret_cast<SetErrorHandler> (::dlsym (xlib, "XSetErrorHandler")))
                    return (setHandler (ignoreError), true);

            return false;
        }();

        (void) installed;
    }
   #else
    void allowOnBareDisplay() {}
   #endif
}
