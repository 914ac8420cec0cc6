// The JACK client library, loaded when the Standalone looks for a JACK server rather than linked.
#pragma once

#include <jack/jack.h>
#include <jack/metadata.h>

#include <juce_core/juce_core.h>

#include <memory>

/** libjack's functions the Standalone calls, looked up in the library found at run time (JACK 2's, JACK 1's or
    PipeWire's, whichever the system's loader finds as libjack.so.0). A system without JACK then lacks only the
    JACK device: the program starts and plays through ALSA as ever, and the package needs no JACK package.

    The declarations come from JACK's headers, so each pointer has the exact type of the function it stands for;
    nothing of libjack is linked. The metadata functions (pretty names for a patchbay) are optional: a library
    without them still runs the device. */
class JackLibrary
{
public:
    /** The library when the system has one with every function the device needs, or nullptr. */
    static std::shared_ptr<const JackLibrary> load();

    ~JackLibrary();

    /** A client of this name on the server the environment names (JACK_DEFAULT_SERVER) or the default one, never
        starting a server; nullptr when none takes it. */
    jack_client_t* openClient (const juce::String& name) const;

    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_get_client_name) getClientName = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_deactivate) deactivate = nullptr;
    decltype (&::jack_get_sample_rate) getSampleRate = nullptr;
    decltype (&::jack_get_buffer_size) getBufferSize = nullptr;
    decltype (&::jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&::jack_set_buffer_size_callback) setBufferSizeCallback = nullptr;
    decltype (&::jack_set_xrun_callback) setXRunCallback = nullptr;
    decltype (&::jack_on_info_shutdown) onInfoShutdown = nullptr;
    decltype (&::jack_set_error_function) setErrorFunction = nullptr;
    decltype (&::jack_set_info_function) setInfoFunction = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&::jack_port_name) portName = nullptr;
    decltype (&::jack_port_get_latency_range) portGetLatencyRange = nullptr;
    decltype (&::jack_connect) connect = nullptr;
    decltype (&::jack_get_ports) getPorts = nullptr;
    decltype (&::jack_free) freeMemory = nullptr;

    // Optional: JACK's metadata (JACK 2 since 1.9.13, JACK 1 since 0.125, PipeWire).
    decltype (&::jack_port_uuid) portUuid = nullptr;
    decltype (&::jack_set_property) setProperty = nullptr;
    decltype (&::jack_remove_properties) removeProperties = nullptr;

    bool hasMetadata() const noexcept { return portUuid != nullptr && setProperty != nullptr && removeProperties != nullptr; }

private:
    explicit JackLibrary (void* handle);

    void* handle = nullptr;

    JackLibrary (const JackLibrary&) = delete;
    JackLibrary& operator= (const JackLibrary&) = delete;
};
