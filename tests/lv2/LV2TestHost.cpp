// A small LV2 host in the test process: loads the built bundle's binary and drives it through its C interface.
#include "LV2TestHost.h"

#include "BuildPaths.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>

namespace
{
    const LV2_Descriptor* loadDescriptor()
    {
        // Loaded once and kept: the plug-in's own JUCE keeps statics and a message thread until the process ends.
        static const LV2_Descriptor* descriptor = []
        {
            const auto binary = juce::File (DIRAZOZU2_LV2_BUNDLE).getChildFile ("libDirazozU2.so").getFullPathName();
            auto* library = ::dlopen (binary.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                throw std::runtime_error (std::string ("cannot load the built LV2 binary: ") + ::dlerror());

            using Entry = const LV2_Descriptor* (*) (uint32_t);
            const auto entry = reinterpret_cast<Entry> (::dlsym (library, "lv2_descriptor"));
            return entry != nullptr ? entry (0) : nullptr;
        }();
        return descriptor;
    }
}

std::string LV2TestHost::stateKey() { return std::string (PortLayout::pluginUri) + "#state"; }
std::string LV2TestHost::legacyStateKey() { return std::string (PortLayout::pluginUri) + ":StateString"; }

LV2TestHost::LV2TestHost (Options optionsToUse) : options (optionsToUse)
{
    descriptor = loadDescriptor();
    if (descriptor == nullptr)
        return;

    maximumBlockLengthValue = options.maximumBlockLength;
    nominalBlockLengthValue = options.nominalBlockLength;
    const auto atomInt = map (LV2_ATOM__Int);
    if (options.maximumBlockLength > 0)
        optionList.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt,
                                &maximumBlockLengthValue });
    if (options.nominalBlockLength > 0)
        optionList.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t),
                                atomInt, &nominalBlockLengthValue });
    optionList.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    featureData.push_back ({ LV2_URID__map, &mapFeatureData });
    featureData.push_back ({ LV2_URID__unmap, &unmapFeatureData });
    featureData.push_back ({ LV2_OPTIONS__options, optionList.data() });
    if (options.offerChangeRequest)
        featureData.push_back ({ controlPortChangeRequestUri, &changeRequestData });
    for (auto& feature : featureData)
        features.push_back (&feature);
    features.push_back (nullptr);

    handle = descriptor->instantiate (descriptor, options.sampleRate, DIRAZOZU2_LV2_BUNDLE, features.data());
    if (handle == nullptr)
        return;

    controls.assign (PortLayout::numPorts, 0.0f);
    audio.assign (PortLayout::numPorts, std::vector<float> (maxBuffer, 0.0f));

    for (uint32_t i = 0; i < PortLayout::numPorts; ++i)
    {
        const auto& port = PortLayout::ports[i];
        switch (port.role)
        {
            case PortLayout::Role::audioInput:
            case PortLayout::Role::audioOutput: descriptor->connect_port (handle, i, audio[i].data()); break;
            case PortLayout::Role::latency:     descriptor->connect_port (handle, i, &latency); break;
            case PortLayout::Role::parameter:
                controls[i] = ParameterTable::parameters[port.parameterIndex].defaultValue;
                descriptor->connect_port (handle, i, &controls[i]);
                break;
            case PortLayout::Role::quality:     controls[i] = 0.0f; descriptor->connect_port (handle, i, &controls[i]); break;
            case PortLayout::Role::enabled:     controls[i] = 1.0f; descriptor->connect_port (handle, i, &controls[i]); break;
        }
    }
}

LV2TestHost::~LV2TestHost()
{
    if (handle == nullptr)
        return;
    if (active)
        deactivate();
    descriptor->cleanup (handle);
}

uint32_t LV2TestHost::map (const char* uri)
{
    const std::lock_guard<std::mutex> lock (mapLock);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (uint32_t) i + 1;
    uris.emplace_back (uri);
    return (uint32_t) uris.size();
}

const char* LV2TestHost::unmap (uint32_t urid)
{
    const std::lock_guard<std::mutex> lock (mapLock);
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

float& LV2TestHost::control (const char* symbol)
{
    for (uint32_t i = 0; i < PortLayout::numPorts; ++i)
        if (std::strcmp (PortLayout::ports[i].symbol, symbol) == 0)
            return controls[i];
    throw std::invalid_argument (std::string ("no port ") + symbol);
}

void LV2TestHost::activate()
{
    descriptor->activate (handle);
    active = true;
}

void LV2TestHost::deactivate()
{
    descriptor->deactivate (handle);
    active = false;
}

void LV2TestHost::run (uint32_t numSamples)
{
    descriptor->run (handle, numSamples);
}

juce::AudioBuffer<float> LV2TestHost::process (const juce::AudioBuffer<float>& input, int blockSize, bool inPlace)
{
    const auto in = [] (int channel) { return PortLayout::indexOf (PortLayout::Role::audioInput, channel); };
    const auto out = [] (int channel) { return PortLayout::indexOf (PortLayout::Role::audioOutput, channel); };

    for (int c = 0; c < 2; ++c)
        descriptor->connect_port (handle, out (c), inPlace ? audio[in (c)].data() : audio[out (c)].data());

    juce::AudioBuffer<float> output (2, input.getNumSamples());
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, input.getNumSamples() - start, (int) maxBuffer);
        for (int c = 0; c < 2; ++c)
            std::memcpy (audio[in (c)].data(), input.getReadPointer (juce::jmin (c, input.getNumChannels() - 1), start),
                         sizeof (float) * (size_t) length);

        run ((uint32_t) length);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, inPlace ? audio[in (c)].data() : audio[out (c)].data(), length);
    }

    for (int c = 0; c < 2; ++c)
        descriptor->connect_port (handle, out (c), audio[out (c)].data());
    return output;
}

LV2_State_Status LV2TestHost::store (LV2_State_Handle host, uint32_t key, const void* value, size_t size, uint32_t type,
                                     uint32_t)
{
    auto& self = *static_cast<LV2TestHost*> (host);
    const auto* bytes = static_cast<const char*> (value);
    (*self.stateBeingSaved)[self.unmap (key)] = { self.unmap (type), std::vector<char> (bytes, bytes + size) };
    return LV2_STATE_SUCCESS;
}

const void* LV2TestHost::retrieve (LV2_State_Handle host, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& self = *static_cast<LV2TestHost*> (host);
    const auto found = self.stateBeingRestored->find (self.unmap (key));
    if (found == self.stateBeingRestored->end())
        return nullptr;

    *size = found->second.bytes.size();
    *type = self.map (found->second.type.c_str());
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // A property of no bytes is still there: an empty vector's data may be null, which would say it is not.
    static const char nothing = 0;
    return found->second.bytes.empty() ? &nothing : found->second.bytes.data();
}

ControlPortChangeStatus LV2TestHost::requestChange (void* host, uint32_t port, float value)
{
    auto& self = *static_cast<LV2TestHost*> (host);
    self.changeRequests.emplace_back (port, value);

    if (port >= PortLayout::numPorts || ! PortLayout::isStateControl (PortLayout::ports[port].role))
        return controlPortChangeInvalidIndex;
    if (self.options.changeRequestAnswer == ChangeRequestAnswer::refuse)
        return controlPortChangeUnknownError;

    // The port the plug-in reads at its next run, as a host sets it when its user moves the control.
    self.controls[port] = value;
    return controlPortChangeSuccess;
}

LV2TestHost::State LV2TestHost::save()
{
    State state;
    const auto* interface = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    stateBeingSaved = &state;
    interface->save (handle, store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    stateBeingSaved = nullptr;
    return state;
}

LV2_State_Status LV2TestHost::restore (const State& state)
{
    const auto* interface = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    stateBeingRestored = &state;
    const auto status = interface->restore (handle, retrieve, this, 0, features.data());
    stateBeingRestored = nullptr;
    return status;
}
