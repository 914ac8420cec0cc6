// A command-line program's arguments as the user typed them, in any script, and a console that shows what it writes.
#pragma once

#include <juce_core/juce_core.h>

/** Made first thing in main(). Windows hands main() its arguments in the ANSI code page, which holds neither a
    German name under a Japanese code page nor a Japanese one under a Western code page, so there they are read
    from the wide command line instead; elsewhere argv is UTF-8. While the object lives, a Windows console shows
    the UTF-8 the program writes (JUCE writes strings to streams as UTF-8). */
class UnicodeCommandLine
{
public:
    UnicodeCommandLine (int argc, const char* const* argv);
    ~UnicodeCommandLine();

    UnicodeCommandLine (const UnicodeCommandLine&) = delete;
    UnicodeCommandLine& operator= (const UnicodeCommandLine&) = delete;

    /** Every argument after the program's name. */
    const juce::StringArray& getArguments() const noexcept { return arguments; }

private:
    juce::StringArray arguments;
    unsigned int consoleCodePageBefore = 0;
};
