// Sends the process's standard output nowhere for a while, whichever module of the process writes to it.
#pragma once

/** A hosted plug-in prints what it likes while it is made (DirazozU2 prints a summary of each network it builds,
    some 90 lines an instance), and a command that makes many instances would bury its own report under them. The
    file descriptor itself is pointed at the null device, not std::cout's buffer: a plug-in may have its own C++
    runtime (every Windows build links one in), and only the C runtime's descriptor is shared with it. Standard
    error is left alone, so a plug-in's complaints still show. Not for use while another thread prints. */
class QuietStandardOutput
{
public:
    /** Quiet from here on, unless quiet is false (a --verbose run), when it does nothing. */
    explicit QuietStandardOutput (bool quiet = true);
    ~QuietStandardOutput();

    QuietStandardOutput (const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator= (const QuietStandardOutput&) = delete;

private:
    int savedOutput = -1;
};
