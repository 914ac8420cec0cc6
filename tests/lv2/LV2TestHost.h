// A small LV2 host in the test process: loads the built bundle's binary and drives it through its C interface.
#pragma once

#include "lv2/ControlPortChangeRequest.h"
#include "lv2/PortLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

/** What a host does, and no more: map URIs, offer (or not) its block lengths and the change-request feature,
    connect every port, run blocks, save and restore state through the plug-in's state interface. The binary is
    the one the build made (never an installed copy), loaded once per process and never unloaded. */
class LV2TestHost
{
public:
    /** What the host does with a change request: moves its port at once and says so (as MOD's host does), or
        refuses (as a host automating the port may). */
    enum class ChangeRequestAnswer
    {
        apply,
        refuse
    };

    struct Options
    {
        double sampleRate = 48000.0;
        int maximumBlockLength = 0; // 0: not offered
        int nominalBlockLength = 0; // 0: not offered
        bool offerChangeRequest = false;
        ChangeRequestAnswer changeRequestAnswer = ChangeRequestAnswer::apply;
    };

    /** A stored property of a state: its type's URI and its bytes. */
    struct StateValue
    {
        std::string type;
        std::vector<char> bytes;
    };
    using State = std::map<std::string, StateValue>;

    explicit LV2TestHost (Options options);
    ~LV2TestHost();

    bool isInstantiated() const noexcept { return handle != nullptr; }

    /** The value buffer of a control port, which the plug-in reads at its next run. */
    float& control (const char* symbol);
    float getLatency() const noexcept { return latency; }

    void activate();
    void deactivate();

    /** Runs the input through in blocks of blockSize (the last one shorter), returning the output. With inPlace the
        host hands the plug-in the same buffer for input and output, as hosts may. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, int blockSize, bool inPlace = false);

    /** One run of numSamples on the host's current buffers (what the last process left), for timing-free checks. */
    void run (uint32_t numSamples);

    State save();
    LV2_State_Status restore (const State& state);

    /** Requests the plug-in made through the change-request feature: port and value. The plug-in makes them in
        run(), on the thread that runs it. */
    const std::vector<std::pair<uint32_t, float>>& getChangeRequests() const noexcept { return changeRequests; }

    LV2_Handle getHandle() const noexcept { return handle; }
    const LV2_Descriptor* getDescriptor() const noexcept { return descriptor; }

    uint32_t map (const char* uri);
    const char* unmap (uint32_t urid);

    /** The plug-in's state key and the one of its first LV2. */
    static std::string stateKey();
    static std::string legacyStateKey();

    static constexpr uint32_t maxBuffer = 8192;

private:
    static LV2_State_Status store (LV2_State_Handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t);
    static const void* retrieve (LV2_State_Handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags);
    static ControlPortChangeStatus requestChange (void* host, uint32_t port, float value);

    Options options;
    std::mutex mapLock;
    std::vector<std::string> uris; // URID n is uris[n - 1]

    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<LV2TestHost*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeatureData { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<LV2TestHost*> (h)->unmap (urid); } };
    ControlPortChangeRequest changeRequestData { this, requestChange };
    int32_t maximumBlockLengthValue = 0, nominalBlockLengthValue = 0;
    std::vector<LV2_Options_Option> optionList;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    bool active = false;

    std::vector<float> controls; // one per port, only control ports used
    float latency = -1.0f;
    std::vector<std::vector<float>> audio; // per audio port, maxBuffer samples

    std::vector<std::pair<uint32_t, float>> changeRequests;
    State* stateBeingSaved = nullptr;
    const State* stateBeingRestored = nullptr;
};
