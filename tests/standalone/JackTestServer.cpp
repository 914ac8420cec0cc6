#include "JackTestServer.h"

#include "standalone/JackLibrary.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

JackTestServer::JackTestServer() : name ("dirazozu2-test-" + juce::String ((int) ::getpid()))
{
    ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    // jackd asks the session's device reservation service for a card it would use; the dummy driver uses none.
    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    const juce::StringArray arguments { "jackd", "--no-realtime", "-n", name, "-d", "dummy",
                                        "-r", juce::String (sampleRate), "-p", juce::String (blockLength) };
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto spawned = ::posix_spawnp (&server, "jackd", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
    {
        server = -1;
        problem = "jackd did not start (is Debian's jackd2 installed?)";
        return;
    }

    // Waited for with a client of a name of this test's own: JACK 2 keeps a client's notification socket under
    // its name alone, so jack_wait's fixed name would meet another test's jack_wait on another server.
    const auto library = JackLibrary::load();
    const auto waiter = "wait-" + juce::String ((int) ::getpid());

    for (const auto end = juce::Time::getMillisecondCounter() + 20000; ! running && juce::Time::getMillisecondCounter() < end;)
    {
        if (auto* client = library != nullptr ? library->openClient (waiter) : nullptr)
        {
            library->clientClose (client);
            running = true;
        }
        else
        {
            juce::Thread::sleep (50);
        }
    }

    if (! running)
        problem = library == nullptr ? "no JACK library (libjack.so.0)" : "jackd started but did not answer within 20 s";
}

JackTestServer::~JackTestServer()
{
    stop();
}

juce::String JackTestServer::run (const juce::StringArray& command) const
{
    juce::ChildProcess child;

    if (! child.start (command))
        return {};

    auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);
    return output;
}

void JackTestServer::stop()
{
    if (server <= 0)
        return;

    ::kill (server, SIGTERM);
    int status = 0;
    ::waitpid (server, &status, 0);
    server = -1;
    running = false;

    // A client whose server went is never closed (see JackAudioDevice), and leaves its semaphore behind.
    for (const auto& file : juce::File ("/dev/shm").findChildFiles (juce::File::findFiles, false, "jack_sem.*_" + name + "_*"))
        file.deleteFile();
}
