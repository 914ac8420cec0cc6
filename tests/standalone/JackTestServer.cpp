#include "JackTestServer.h"

#include "BuildPaths.h"
#include "standalone/JackLibrary.h"

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <cstdlib>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

juce::String JackTestServer::serverTurnLock()
{
    return "/tmp/dirazozu2-jack-servers-" + juce::String ((int) ::getuid()) + ".lock";
}

namespace
{
    /** The name for this turn's server, from the script the Python tests take it from (which also frees the
        entries in JACK's registry of servers that test servers left behind), or an empty string. */
    juce::String chooseServerName (juce::String& problem)
    {
        juce::ChildProcess chooser;
        const auto script = juce::File (DIRAZOZU2_SOURCE_DIR).getChildFile ("tests/support/jack_servers.py");

        if (! chooser.start (juce::StringArray { "/usr/bin/python3", script.getFullPathName(), "name" }))
        {
            problem = "could not run " + script.getFullPathName();
            return {};
        }

        const auto said = chooser.readAllProcessOutput().trim();
        if (! chooser.waitForProcessToFinish (60000) || chooser.getExitCode() != 0 || said.isEmpty())
        {
            problem = "no name for a JACK server: " + said;
            return {};
        }

        return said;
    }

    juce::String textOf (int file)
    {
        juce::MemoryBlock text;
        char chunk[4096];
        for (auto offset = (off_t) 0;;)
        {
            const auto got = ::pread (file, chunk, sizeof (chunk), offset);
            if (got <= 0)
                break;
            text.append (chunk, (size_t) got);
            offset += got;
        }
        return text.toString().trim();
    }
}

JackTestServer::JackTestServer()
{
    turn = ::open (serverTurnLock().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (turn < 0 || ::flock (turn, LOCK_EX) != 0)
    {
        problem = "could not take a turn through " + serverTurnLock();
        return;
    }

    name = chooseServerName (problem);
    if (name.isEmpty())
        return;

    ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    // jackd asks the session's device reservation service for a card it would use; the dummy driver uses none.
    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

    const juce::StringArray arguments { "jackd", "--no-realtime", "-n", name, "-d", "dummy",
                                        "-r", juce::String (sampleRate), "-p", juce::String (blockLength) };
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.toRawUTF8()));
    argv.push_back (nullptr);

    // What jackd says goes to a file of its own, deleted at once, for the message of a server that did not start.
    char logName[] = "/tmp/dirazozu2-jackd-XXXXXX";
    log = ::mkostemp (logName, O_CLOEXEC);
    if (log >= 0)
        ::unlink (logName);

    // Forked rather than spawned so that the server is told to end with the test process, even one that crashes:
    // a JACK server outliving its test would keep its name's entry in JACK's registry of a user's servers.
    server = ::fork();
    if (server == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        const auto output = log >= 0 ? log : ::open ("/dev/null", O_WRONLY);
        ::dup2 (output, STDOUT_FILENO);
        ::dup2 (output, STDERR_FILENO);
        ::execvp ("jackd", argv.data());
        ::_exit (127);
    }

    if (server < 0)
    {
        problem = "could not start jackd";
        return;
    }

    // Waited for with a client of a name of this test's own: JACK 2 keeps a client's notification socket under
    // its name alone, so jack_wait's fixed name would meet another test's jack_wait on another server.
    const auto library = JackLibrary::load();
    const auto waiter = "wait-" + juce::String ((int) ::getpid());
    int status = 0;

    for (const auto end = juce::Time::getMillisecondCounter() + 20000; ! running && juce::Time::getMillisecondCounter() < end;)
    {
        if (auto* client = library != nullptr ? library->openClient (waiter) : nullptr)
        {
            library->clientClose (client);
            running = true;
        }
        else if (::waitpid (server, &status, WNOHANG) == server)
        {
            server = -1;
            problem = (WIFEXITED (status) && WEXITSTATUS (status) == 127 ? "jackd did not start (is Debian's jackd2 installed?)"
                                                                          : "jackd ended before it answered")
                      + juce::String (": ") + textOf (log);
            return;
        }
        else
        {
            juce::Thread::sleep (50);
        }
    }

    if (! running)
        problem = library == nullptr ? "no JACK library (libjack.so.0)"
                                     : "jackd started but did not answer within 20 s: " + textOf (log);
}

JackTestServer::~JackTestServer()
{
    stop();
    if (log >= 0)
        ::close (log);
    if (turn >= 0)
        ::close (turn);
}

namespace
{
    /** A client of the test's own for asking the server things, with the functions the Standalone does not use. */
    struct Inquirer
    {
        Inquirer() : library (JackLibrary::load())
        {
            if (library == nullptr)
                return;

            client = library->openClient ("inquirer-" + juce::String ((int) ::getpid()));
            auto* jack = ::dlopen ("libjack.so.0", RTLD_NOW | RTLD_NOLOAD);
            portByName = reinterpret_cast<decltype (portByName)> (::dlsym (jack, "jack_port_by_name"));
            allConnections = reinterpret_cast<decltype (allConnections)> (::dlsym (jack, "jack_port_get_all_connections"));
            getProperty = reinterpret_cast<decltype (getProperty)> (::dlsym (jack, "jack_get_property"));
            setBufferSize = reinterpret_cast<decltype (setBufferSize)> (::dlsym (jack, "jack_set_buffer_size"));
            ::dlclose (jack); // still loaded: JackLibrary holds it
        }

        ~Inquirer()
        {
            if (client != nullptr)
                library->clientClose (client);
        }

        std::shared_ptr<const JackLibrary> library;
        jack_client_t* client = nullptr;
        decltype (&::jack_port_by_name) portByName = nullptr;
        decltype (&::jack_port_get_all_connections) allConnections = nullptr;
        decltype (&::jack_get_property) getProperty = nullptr;
        decltype (&::jack_set_buffer_size) setBufferSize = nullptr;
    };

    juce::StringArray namesIn (const Inquirer& jack, const char** names)
    {
        juce::StringArray list;

        if (names == nullptr)
            return list;

        for (auto** name = names; *name != nullptr; ++name)
            list.add (juce::String::fromUTF8 (*name));

        jack.library->freeMemory (names);
        return list;
    }
}

std::map<juce::String, juce::StringArray> JackTestServer::portsOf (const juce::String& client) const
{
    std::map<juce::String, juce::StringArray> ports;
    const Inquirer jack;

    if (jack.client == nullptr)
        return ports;

    const auto pattern = "^" + client + ":";
    for (const auto& port : namesIn (jack, jack.library->getPorts (jack.client, pattern.toRawUTF8(), nullptr, 0)))
    {
        auto& connections = ports[port.fromFirstOccurrenceOf (":", false, false)];
        connections = namesIn (jack, jack.allConnections (jack.client, jack.portByName (jack.client, port.toRawUTF8())));
        connections.sort (false);
    }

    return ports;
}

juce::String JackTestServer::prettyNameOf (const juce::String& portName) const
{
    // Read in this process: JACK 2 keeps the metadata of every server of a user in one store, which any of them
    // deletes when it ends, and another process may then find a store of its own, empty.
    const Inquirer jack;
    auto* port = jack.client != nullptr ? jack.portByName (jack.client, portName.toRawUTF8()) : nullptr;

    if (port == nullptr || ! jack.library->hasMetadata())
        return {};

    char* value = nullptr;
    char* kind = nullptr;

    if (jack.getProperty (jack.library->portUuid (port), "http://jackaudio.org/metadata/pretty-name", &value, &kind) != 0)
        return {};

    const auto pretty = juce::String::fromUTF8 (value);
    jack.library->freeMemory (value);
    jack.library->freeMemory (kind);
    return pretty;
}

bool JackTestServer::setBlockLength (int samples) const
{
    const Inquirer jack;
    return jack.client != nullptr && jack.setBufferSize (jack.client, (jack_nframes_t) samples) == 0;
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
