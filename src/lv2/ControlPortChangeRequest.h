// The host feature through which a plug-in asks the host to move one of its control input ports.
#pragma once

#include <cstdint>

// KXStudio's control-input-port-change-request extension, offered by MOD's host, Carla and Qtractor; LV2's own
// headers do not carry it. Its interface, as its definition gives it: the plug-in asks from within run(), the host
// moves the port (or refuses), and tells its user interface as for any other move of the port. The URI is
// the one under which those hosts offer the feature.
inline constexpr const char* controlPortChangeRequestUri
    = "http://kx.studio/ns/lv2ext/control-input-port-change-request";

enum ControlPortChangeStatus
{
    controlPortChangeSuccess = 0,
    controlPortChangeUnknownError = 1,
    controlPortChangeInvalidIndex = 2
};

struct ControlPortChangeRequest
{
    void* handle;
    ControlPortChangeStatus (*requestChange) (void* handle, uint32_t portIndex, float value);
};
