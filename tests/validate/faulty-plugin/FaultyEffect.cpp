// Each audio callback allocates, locks and writes a file: one call of each class the validator must catch.
#include "FaultyEffect.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cstring>
#include <fstream>
#include <vector>

using namespace Steinberg;

// The factory both lists this ID and matches creation requests against it, so a host can make the
// effect only by the ID it was shown.
const TUID FaultyEffect::classId = INLINE_UID (0x6a1f0c3e, 0x52d94b7a, 0x9e0d41c8, 0x2f7b6d15);

// The lock has to be initialised before the first process call and destroyed once, so its life is
// tied to the object's.
FaultyEffect::FaultyEffect()
{
   #if defined(_WIN32)
    ::InitializeCriticalSection (&callbackState);
   #else
    ::pthread_mutex_init (&callbackState, nullptr);
   #endif
}

FaultyEffect::~FaultyEffect()
{
   #if defined(_WIN32)
    ::DeleteCriticalSection (&callbackState);
   #else
    ::pthread_mutex_destroy (&callbackState);
   #endif
}

// Calls the platform's lock directly and waits while another thread holds it. Each call needs a
// matching unlockCallbackState on the same thread.
void FaultyEffect::lockCallbackState()
{
   #if defined(_WIN32)
    ::EnterCriticalSection (&callbackState);
   #else
    ::pthread_mutex_lock (&callbackState);
   #endif
}

void FaultyEffect::unlockCallbackState()
{
   #if defined(_WIN32)
    ::LeaveCriticalSection (&callbackState);
   #else
    ::pthread_mutex_unlock (&callbackState);
   #endif
}

tresult PLUGIN_API FaultyEffect::queryInterface (const TUID iid, void** object)
{
    // Each successful query adds a reference that the caller must release. A failed one sets the
    // pointer to null and adds none.
    const auto give = [&] (void* found)
    {
        addRef();
        *object = found;
        return kResultOk;
    };

    // FUnknown and IPluginBase are inherited along more than one path, so a cast straight to them
    // would be ambiguous. Going through IComponent also gives the same FUnknown pointer every
    // time, which COM-style identity requires.
    if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, IPluginBase_iid)
        || FUnknownPrivate::iidEqual (iid, Vst::IComponent_iid))
        return give (static_cast<Vst::IComponent*> (this));
    if (FUnknownPrivate::iidEqual (iid, Vst::IAudioProcessor_iid))
        return give (static_cast<Vst::IAudioProcessor*> (this));
    if (FUnknownPrivate::iidEqual (iid, Vst::IEditController_iid))
        return give (static_cast<Vst::IEditController*> (this));

    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API FaultyEffect::addRef() { return ++references; }

uint32 PLUGIN_API FaultyEffect::release()
{
    // The count is kept in a local because the member no longer exists after delete this.
    const auto left = --references;
    if (left == 0)
        delete this;
    return left;
}

int32 PLUGIN_API FaultyEffect::getBusCount (Vst::MediaType type, Vst::BusDirection)
{
    // One audio bus in each direction and no event buses.
    return type == Vst::kAudio ? 1 : 0;
}

tresult PLUGIN_API FaultyEffect::getBusInfo (Vst::MediaType type, Vst::BusDirection direction, int32 index, Vst::BusInfo& bus)
{
    if (type != Vst::kAudio || index != 0)
        return kInvalidArgument;

    bus.mediaType = Vst::kAudio;
    bus.direction = direction;
    bus.channelCount = channels;
    const char* busName = direction == Vst::kInput ? "Input" : "Output";
    // The <= copies the terminating zero as well: "Input" has 5 characters and takes 6 steps.
    for (size_t i = 0; i <= std::strlen (busName); ++i)
        bus.name[i] = (Vst::TChar) busName[i];
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API FaultyEffect::activateBus (Vst::MediaType type, Vst::BusDirection, int32 index, TBool)
{
    return type == Vst::kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API FaultyEffect::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                                     Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // The counts are tested first, so inputs[0] and outputs[0] are read only when there is exactly
    // one of each.
    return numIns == 1 && numOuts == 1 && inputs[0] == Vst::SpeakerArr::kStereo && outputs[0] == Vst::SpeakerArr::kStereo
               ? kResultTrue
               : kResultFalse;
}

tresult PLUGIN_API FaultyEffect::getBusArrangement (Vst::BusDirection, int32 index, Vst::SpeakerArrangement& arrangement)
{
    if (index != 0)
        return kInvalidArgument;

    arrangement = Vst::SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API FaultyEffect::canProcessSampleSize (int32 size)
{
    // process reads channelBuffers32 without checking the sample size, so 64-bit processing has to
    // be refused here.
    return size == Vst::kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API FaultyEffect::process (Vst::ProcessData& data)
{
    // A call without buses or samples returns before the lock, the allocation and the file write,
    // so it triggers none of them.
    if (data.numInputs < 1 || data.numOutputs < 1 || data.numSamples <= 0)
        return kResultOk;

    // Each fault in the plainest form a careless plug-in gives it: a lock around its state, a scratch buffer made
    // for the block, and a line appended to a log file in the folder it was started from.
    lockCallbackState();

    std::vector<float> scratch ((size_t) data.numSamples);
    for (int channel = 0; channel < channels; ++channel)
    {
        // For 256 samples this is 1024 bytes, the size of the whole scratch buffer.
        const auto bytes = sizeof (float) * (size_t) data.numSamples;
        std::memcpy (scratch.data(), data.inputs[0].channelBuffers32[channel], bytes);
        std::memcpy (data.outputs[0].channelBuffers32[channel], scratch.data(), bytes);
    }

    // The temporary stream opens, writes and closes the file within this one statement, once per
    // block and with the lock still held.
    std::ofstream ("faulty-plugin.log", std::ios::app) << data.numSamples << '\n';

    unlockCallbackState();
    return kResultOk;
}
