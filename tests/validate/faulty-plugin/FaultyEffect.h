// A stereo pass-through effect that does, in every audio callback, what a realtime callback must never do.
#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>

#if defined(_WIN32)
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <pthread.h>
#endif

/** Component, processor and controller in one object, as the VST3 interfaces allow a simple effect to be. It has
    no parameters and no editor: the validator's processing checks are all it is made for. */
class FaultyEffect final : public Steinberg::Vst::IComponent,
                           public Steinberg::Vst::IAudioProcessor,
                           public Steinberg::Vst::IEditController
{
public:
    FaultyEffect();
    // The VST3 interfaces have no virtual destructor. release can still destroy the whole object
    // because delete this runs on the final class itself, which also means the object must come
    // from new.
    ~FaultyEffect();

    // Component and controller share this one ID. getControllerClassId names no separate class, so
    // a host reaches the controller by querying the component for IEditController.
    static const Steinberg::TUID classId;
    static constexpr const char* name = "DirazozU2 Faulty Test Effect";

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase, shared by the component and the controller
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown*) override { return Steinberg::kResultOk; }
    // initialize keeps nothing of the host context, so there is nothing to give back here.
    Steinberg::tresult PLUGIN_API terminate() override { return Steinberg::kResultOk; }

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode) override { return Steinberg::kResultOk; }
    // The bus methods must agree with each other: one stereo main bus for input and one for
    // output.
    Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection) override;
    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, Steinberg::int32,
                                              Steinberg::Vst::BusInfo&) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo&, Steinberg::Vst::RoutingInfo&) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, Steinberg::int32,
                                               Steinberg::TBool) override;
    // Neither this nor setProcessing records anything, so process behaves the same whichever of
    // them the host has called.
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool) override { return Steinberg::kResultOk; }
    // The component's and the controller's state are both empty.
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    // IComponent and IEditController declare setState and getState with the same signatures, so
    // one override serves both. Success is reported without touching the stream.
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override;
    // Gives stereo for either direction, the only arrangement setBusArrangements accepts.
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection, Steinberg::int32,
                                                     Steinberg::Vst::SpeakerArrangement&) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 size) override;
    // Output is written in the same call that reads the input, so there is no delay to report.
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return 0; }
    // The setup is not kept, because process takes the block length from the data of each call.
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup&) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    // Output depends only on the current block's input, so nothing sounds on after the input
    // stops.
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return 0; }

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream*) override { return Steinberg::kResultOk; }
    // With a count of 0 no index or parameter ID is valid, which is why the parameter calls below
    // that return a result answer kInvalidArgument.
    Steinberg::int32 PLUGIN_API getParameterCount() override { return 0; }
    Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32, Steinberg::Vst::ParameterInfo&) override
    {
        return Steinberg::kInvalidArgument;
    }
    Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue,
                                                         Steinberg::Vst::String128) override
    {
        return Steinberg::kInvalidArgument;
    }
    Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID, Steinberg::Vst::TChar*,
                                                         Steinberg::Vst::ParamValue&) override
    {
        return Steinberg::kInvalidArgument;
    }
    // The two conversions return a value unchanged, so they stay exact inverses of each other.
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue v) override { return v; }
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue v) override { return v; }
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID) override { return 0.0; }
    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kInvalidArgument;
    }
    // The handler is neither stored nor referenced, as there are no parameter edits to report
    // through it.
    Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler*) override { return Steinberg::kResultOk; }
    // A null view tells the host that there is no editor.
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString) override { return nullptr; }

private:
    // Sets both the channel count reported for each bus and the number of channels process copies.
    // The arrangement methods name kStereo themselves, so a new value here needs a matching change
    // there.
    static constexpr int channels = 2;

    // process takes this lock after its early return and holds it to the end of its work, so each
    // locked path has one unlock.
    void lockCallbackState();
    void unlockCallbackState();

    // Starts at 1 for the creator. In the factory's createInstance a successful query raises it to
    // 2 and the release that follows leaves 1 for the host. If the query fails, that release
    // brings it to 0 and deletes the object.
    std::atomic<Steinberg::uint32> references { 1 };

    // The lock JUCE's CriticalSection takes on each platform: a pthread mutex, and a critical section on Windows.
   #if defined(_WIN32)
    CRITICAL_SECTION callbackState;
   #else
    pthread_mutex_t callbackState;
   #endif
};
