// The shell reports the child's status itself, because JUCE reads a crash as a clean exit with status 0.
#include "ChildCommand.h"

namespace
{
    // The shell prints this text after the child's own output, and runThroughShell searches for it
    // there, so the scripts and the parser must share one constant.
    constexpr const char* statusMarker = "\n[child exit status ";

    ChildCommand runThroughShell (juce::StringArray shellArguments, int timeoutMs)
    {
        ChildCommand result;
        juce::ChildProcess process;

        if (! process.start (shellArguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;

        juce::MemoryOutputStream collected;

        // Output is read before the running check, so bytes left by a child that has already ended
        // are still collected.
        for (const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;;)
        {
            char buffer[4096];
            const auto got = process.readProcessOutput (buffer, (int) sizeof (buffer));

            if (got > 0)
                collected.write (buffer, (size_t) got);
            else if (! process.isRunning())
                break;
            else if (juce::Time::getMillisecondCounter() > deadline)
            {
                process.kill();
                result.output = collected.toString() + "\n[killed after " + juce::String (timeoutMs) + " ms]";
                return result;
            }
            else
                juce::Thread::sleep (2);
        }

        const auto text = collected.toString();
        // The last marker is the one that counts: the child may print the same text itself, but
        // the shell prints its own after the command has ended.
        const auto marker = text.lastIndexOf (statusMarker);

        // A failed cd leaves the shell with exit 126 before the printf, so there is no marker; the
        // status stays -1 and the output holds cd's message.
        if (marker < 0)
        {
            result.output = text;
            return result;
        }

        result.output = text.substring (0, marker);
        // getIntValue stops at the closing bracket, so "139]" reads as 139, which is 128 + 11 for
        // a segmentation fault.
        result.exitStatus = text.substring (marker + (int) strlen (statusMarker)).getIntValue();
        return result;
    }
}

ChildCommand ChildCommand::run (const juce::String& program, const juce::StringArray& arguments,
                                const juce::File& workingFolder, int timeoutMs)
{
    // After the shift, "$@" is the program and its arguments, each still one word, so spaces and
    // quotes in them need no escaping. The marker's newline goes in as backslash-n, which printf
    // turns back.
    juce::StringArray shell { "/bin/sh", "-c",
                              "cd \"$1\" || exit 126; shift; \"$@\" 2>&1; printf '" + juce::String (statusMarker).replace ("\n", "\\n")
                                  + "%d]' $?",
                              "sh", workingFolder.getFullPathName(), program };
    shell.addArray (arguments);
    return runThroughShell (shell, timeoutMs);
}

ChildCommand ChildCommand::runShell (const juce::String& commandLine, const juce::File& workingFolder,
                                     const juce::String& extraPath, int timeoutMs)
{
    // The subshell keeps an exit in the command line to itself: "exit 3" ends only the
    // parentheses, and the printf still runs and reports 3.
    juce::StringArray shell { "/bin/sh", "-c",
                              "cd \"$1\" || exit 126; if [ \"$2\" != none ]; then PATH=\"$2:$PATH\"; fi; ( eval \"$3\" ) 2>&1; printf '"
                                  + juce::String (statusMarker).replace ("\n", "\\n") + "%d]' $?",
                              // JUCE drops empty arguments, so "no extra path" needs a word of its own.
                              "sh", workingFolder.getFullPathName(), extraPath.isEmpty() ? juce::String ("none") : extraPath,
                              commandLine };
    return runThroughShell (shell, timeoutMs);
}
