// The LV2 plug-in's entry point: the descriptor hosts find through lv2_descriptor.
#include "LV2EditorUi.h"
#include "LV2Plugin.h"
#include "PortLayout.h"

#include <cstring>

namespace
{
    LV2Plugin& plugin (LV2_Handle handle) { return *static_cast<LV2Plugin*> (handle); }

    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
    {
        return LV2Plugin::create (sampleRate, features).release();
    }

    LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t,
                           const LV2_Feature* const* features)
    {
        return plugin (handle).save (store, stateHandle, features);
    }

    LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle,
                              uint32_t, const LV2_Feature* const* features)
    {
        return plugin (handle).restore (retrieve, stateHandle, features);
    }

    const void* extensionData (const char* uri)
    {
        static const LV2_State_Interface state { save, restore };
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
    }

    const LV2_Descriptor descriptor {
        PortLayout::pluginUri,
        instantiate,
        [] (LV2_Handle handle, uint32_t port, void* data) { plugin (handle).connectPort (port, data); },
        [] (LV2_Handle handle) { plugin (handle).activate(); },
        [] (LV2_Handle handle, uint32_t numSamples) { plugin (handle).run (numSamples); },
        [] (LV2_Handle handle) { plugin (handle).deactivate(); },
        [] (LV2_Handle handle) { delete &plugin (handle); },
        extensionData
    };
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

namespace
{
    LV2EditorUi& editorUi (LV2UI_Handle handle) { return *static_cast<LV2EditorUi*> (handle); }

    LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                                LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        return LV2EditorUi::create (write, controller, widget, features).release();
    }

    const void* uiExtensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle) { return editorUi (handle).idle(); } };
        static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height)
                                           { return editorUi (handle).hostResize (width, height); } };

        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idle;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resize;
        return nullptr;
    }

    const LV2UI_Descriptor uiDescriptor {
        DIRAZOZU2_LV2URI "#ui",
        instantiateUi,
        [] (LV2UI_Handle handle) { delete &editorUi (handle); },
        [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
        { editorUi (handle).portEvent (port, size, format, buffer); },
        uiExtensionData
    };
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &uiDescriptor : nullptr;
}
