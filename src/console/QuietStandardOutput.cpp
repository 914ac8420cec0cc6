// The C runtime's descriptor 1 is duplicated, pointed at the null device, and put back, each side flushed first.
#include "QuietStandardOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <iostream>

#if defined(_WIN32)
 #include <io.h>
#else
 #include <unistd.h>
#endif

namespace
{
    constexpr int standardOutput = 1;

   #if defined(_WIN32)
    int openNullDevice() { return ::_open ("NUL", _O_WRONLY); }
    int duplicate (int descriptor) { return ::_dup (descriptor); }
    void replace (int target, int source) { ::_dup2 (source, target); }
    void closeDescriptor (int descriptor) { ::_close (descriptor); }
   #else
    int openNullDevice() { return ::open ("/dev/null", O_WRONLY | O_CLOEXEC); }
    int duplicate (int descriptor) { return ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0); }
    void replace (int target, int source) { ::dup2 (source, target); }
    void closeDescriptor (int descriptor) { ::close (descriptor); }
   #endif

    // What this process (and a plug-in sharing its C runtime) wrote so far goes out where it was meant to.
    void flushEverything()
    {
        std::cout.flush();
        std::fflush (stdout);
    }
}

QuietStandardOutput::QuietStandardOutput (bool quiet)
{
    if (! quiet)
        return;

    flushEverything();
    const auto nowhere = openNullDevice();
    if (nowhere < 0)
        return;

    savedOutput = duplicate (standardOutput);
    if (savedOutput >= 0)
        replace (standardOutput, nowhere);
    closeDescriptor (nowhere);
}

QuietStandardOutput::~QuietStandardOutput()
{
    if (savedOutput < 0)
        return;

    // What was printed while quiet must reach the null device, not the restored output.
    flushEverything();
    replace (standardOutput, savedOutput);
    closeDescriptor (savedOutput);
}
