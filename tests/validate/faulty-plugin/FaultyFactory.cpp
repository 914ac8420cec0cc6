// The module's entry points: a factory that makes the one faulty effect, and nothing else.
#include "FaultyEffect.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>

using namespace Steinberg;

namespace
{
    class FaultyFactory final : public IPluginFactory
    {
    public:
        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, IPluginFactory_iid))
            {
                *object = this;
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        // One factory lives as long as the module; hosts' references to it need no counting.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
        {
            *info = PFactoryInfo ("Velmora", "https://plugins.velmora.example", "", PFactoryInfo::kUnicode);
            return kResultOk;
        }

        int32 PLUGIN_API countClasses() override { return 1; }

        tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
        {
            if (index != 0)
                return kInvalidArgument;

            *info = PClassInfo (FaultyEffect::classId, PClassInfo::kManyInstances, kVstAudioEffectClass, FaultyEffect::name);
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (FIDString cid, FIDString iid, void** object) override
        {
            *object = nullptr;
            if (! FUnknownPrivate::iidEqual (cid, FaultyEffect::classId))
                return kNoInterface;

            auto* effect = new FaultyEffect();
            const auto result = effect->queryInterface (iid, object);
            effect->release();
            return result;
        }
    };

    FaultyFactory factory;
}

#if defined(_WIN32)
 #define FAULTY_EXPORT extern "C" __declspec (dllexport)
#else
 #define FAULTY_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

FAULTY_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory() { return &factory; }

#if ! defined(_WIN32)
// Linux hosts call these around the module's life; there is nothing to set up.
FAULTY_EXPORT bool ModuleEntry (void*) { return true; }
FAULTY_EXPORT bool ModuleExit() { return true; }
#endif
