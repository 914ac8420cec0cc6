// A virtual X display of the test's own, for a test that drives windows with the real mouse.
#include "PrivateDisplay.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

const PrivateDisplay& PrivateDisplay::forThisProcess()
{
    static const PrivateDisplay display;
    return display;
}

PrivateDisplay::PrivateDisplay()
{
    int pipeEnds[2];
    if (::pipe (pipeEnds) != 0)
    {
        error = "no pipe for Xvfb";
        return;
    }

    server = ::fork();
    if (server == 0)
    {
        // Xvfb picks a free number itself and writes it to the descriptor given, once it accepts clients.
        ::close (pipeEnds[0]);
        // Gone with the test, even when the test crashes.
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        const auto descriptor = std::to_string (pipeEnds[1]);
        ::execlp ("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  (char*) nullptr);
        ::_exit (127);
    }

    ::close (pipeEnds[1]);

    // The number comes as its digits and then a newline, in separate writes; closing early would fail the second.
    std::string number;
    char character = 0;
    while (server > 0 && ::read (pipeEnds[0], &character, 1) == 1 && character != '\n')
        number += character;
    ::close (pipeEnds[0]);

    if (number.empty())
    {
        error = "Xvfb did not start";
        return;
    }

    ::setenv ("DISPLAY", (":" + number).c_str(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
    if (server > 0)
    {
        ::kill (server, SIGTERM);
        ::waitpid (server, nullptr, 0);
    }
}
