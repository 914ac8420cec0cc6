// Windows reads the wide command line and sets the console's output code page; everywhere else argv is UTF-8.
#include "UnicodeCommandLine.h"

#include <juce_events/juce_events.h>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

UnicodeCommandLine::UnicodeCommandLine (int argc, const char* const* argv)
{
   #if JUCE_WINDOWS
    // JUCE splits GetCommandLineW() with CommandLineToArgvW, the rules the C runtime splits argv by.
    juce::ignoreUnused (argc, argv);
    arguments = juce::JUCEApplicationBase::getCommandLineParameterArray();

    // The console keeps its code page after the program ends, so the user's is put back in the destructor. Without
    // a console (output to a file or a pipe) the call fails and the bytes go out as they are, UTF-8.
    consoleCodePageBefore = ::GetConsoleOutputCP();
    if (consoleCodePageBefore != 0 && consoleCodePageBefore != CP_UTF8)
        ::SetConsoleOutputCP (CP_UTF8);
   #else
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
   #endif
}

UnicodeCommandLine::~UnicodeCommandLine()
{
   #if JUCE_WINDOWS
    if (consoleCodePageBefore != 0 && consoleCodePageBefore != CP_UTF8)
        ::SetConsoleOutputCP (consoleCodePageBefore);
   #endif
}
