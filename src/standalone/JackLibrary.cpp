#include "JackLibrary.h"

#include <dlfcn.h>

namespace
{
    // The library's name with its ABI version, as every JACK implementation installs it; the unversioned name is
    // a development package's link.
    constexpr const char* libraryName = "libjack.so.0";

    template <typename Function>
    bool find (void* handle, Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (::dlsym (handle, name));
        return function != nullptr;
    }

    // libjack prints to standard error whenever it cannot reach a server, which is every start of the Standalone
    // on a system without one; the device reports what went wrong through its error text instead.
    void ignoreMessage (const char*) {}
}

std::shared_ptr<const JackLibrary> JackLibrary::load()
{
    auto* handle = ::dlopen (libraryName, RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return nullptr;

    std::shared_ptr<JackLibrary> library (new JackLibrary (handle));
    auto& l = *library;

    const bool complete = find (handle, l.clientOpen, "jack_client_open")
                       && find (handle, l.clientClose, "jack_client_close")
                       && find (handle, l.getClientName, "jack_get_client_name")
                       && find (handle, l.activate, "jack_activate")
                       && find (handle, l.deactivate, "jack_deactivate")
                       && find (handle, l.getSampleRate, "jack_get_sample_rate")
                       && find (handle, l.getBufferSize, "jack_get_buffer_size")
                       && find (handle, l.setProcessCallback, "jack_set_process_callback")
                       && find (handle, l.setBufferSizeCallback, "jack_set_buffer_size_callback")
                       && find (handle, l.setXRunCallback, "jack_set_xrun_callback")
                       && find (handle, l.onInfoShutdown, "jack_on_info_shutdown")
                       && find (handle, l.setErrorFunction, "jack_set_error_function")
                       && find (handle, l.setInfoFunction, "jack_set_info_function")
                       && find (handle, l.portRegister, "jack_port_register")
                       && find (handle, l.portGetBuffer, "jack_port_get_buffer")
                       && find (handle, l.portName, "jack_port_name")
                       && find (handle, l.portGetLatencyRange, "jack_port_get_latency_range")
                       && find (handle, l.connect, "jack_connect")
                       && find (handle, l.getPorts, "jack_get_ports")
                       && find (handle, l.freeMemory, "jack_free");

    if (! complete)
        return nullptr;

    if (! (find (handle, l.portUuid, "jack_port_uuid") && find (handle, l.setProperty, "jack_set_property")
           && find (handle, l.removeProperties, "jack_remove_properties")))
        l.portUuid = nullptr;

    l.setErrorFunction (ignoreMessage);
    l.setInfoFunction (ignoreMessage);
    return library;
}

jack_client_t* JackLibrary::openClient (const juce::String& name) const
{
    jack_status_t status {};
    return clientOpen (name.toRawUTF8(), JackNoStartServer, &status);
}

JackLibrary::JackLibrary (void* libraryHandle) : handle (libraryHandle) {}

// The library stays loaded for the life of the process, as the system's loader keeps a linked one: JACK's
// client libraries start threads and register handlers of their own that may outlive the last client.
JackLibrary::~JackLibrary() = default;
