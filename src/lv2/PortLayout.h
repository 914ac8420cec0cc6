// The LV2 plug-in's ports, in index order: what the plug-in connects and what its description tells hosts.
#pragma once

#include "core/ParameterTable.h"

#include <cstdint>

// Plain C++ without JUCE, shared by the plug-in and the program that writes its Turtle description.
namespace PortLayout
{
    // Hosts store it in sessions; the build gives it (cmake/Plugin.cmake).
    inline constexpr const char* pluginUri = DIRAZOZU2_LV2URI;

    /** The fragment of the plug-in's URI that names the property its state is saved under. */
    inline constexpr const char* stateFragment = "state";

    enum class Role
    {
        audioInput,
        audioOutput,
        parameter, // one of the processor's parameters, ParameterTable::parameters[parameterIndex]
        quality,   // the drive quality, which hosts cannot reach through a parameter
        enabled,   // the host's bypass
        latency    // output: the delay the current quality brings
    };

    struct Port
    {
        Role role;
        const char* symbol; // how hosts store the port in sessions and presets: never change one
        const char* name;
        int parameterIndex; // for Role::parameter; the channel for audio ports
        const char* comment; // what the control does, in a player's words (pedal hosts show it); none for audio
    };

    // The audio ports keep the symbols and names of the plug-in's first LV2, so that hosts reconnect a saved session.
    inline constexpr Port ports[] {
        { Role::audioInput, "audio_in_1", "Audio In 1", 0, nullptr },
        { Role::audioInput, "audio_in_2", "Audio In 2", 1, nullptr },
        { Role::audioOutput, "audio_out_1", "Audio Out 1", 0, nullptr },
        { Role::audioOutput, "audio_out_2", "Audio Out 2", 1, nullptr },
        { Role::parameter, "highband", ParameterTable::parameters[ParameterTable::highBand].name, ParameterTable::highBand,
          "Lifts or cuts the top of the spectrum: a treble shelf made from measured responses." },
        { Role::parameter, "lowband", ParameterTable::parameters[ParameterTable::lowBand].name, ParameterTable::lowBand,
          "Lifts or cuts the bottom of the spectrum: a bass shelf made from measured responses." },
        { Role::parameter, "predrive", ParameterTable::parameters[ParameterTable::preDrive].name, ParameterTable::preDrive,
          "How hard the signal hits the drive. The drive's output is turned down to match, so more drive gives more "
          "grit rather than more level." },
        { Role::parameter, "postgain", ParameterTable::parameters[ParameterTable::postGain].name, ParameterTable::postGain,
          "The output level, whether the drive runs or not." },
        { Role::parameter, "drivetype", ParameterTable::parameters[ParameterTable::driveType].name, ParameterTable::driveType,
          "The drive's character, from clean to dirty." },
        { Role::parameter, "power", ParameterTable::parameters[ParameterTable::power].name, ParameterTable::power,
          "Switches the drive in or out of the signal; the tone stage and the output level act either way. The "
          "drive is off by default." },
        { Role::quality, "quality", "Drive Quality", -1,
          "Standard, or High: the drive runs at four times the rate for less aliasing, which delays the sound a "
          "little (see the latency). A setting for the session, not for automation." },
        { Role::enabled, "enabled", "Enabled", -1,
          "The host's bypass: when off, the input passes through, with a short crossfade either way." },
        { Role::latency, "latency", "Latency", -1,
          "The delay the plug-in adds, in samples: none in Standard quality, a little in High." },
    };

    inline constexpr uint32_t numPorts = (uint32_t) (sizeof (ports) / sizeof (ports[0]));

    /** The most the latency port reports: the High quality's delay (checked against the processor's in
        LV2Plugin.cpp, which this header cannot include). */
    inline constexpr int maximumLatencySamples = 63;

    // The drive quality port's values: the processor's DriveQuality in the order of its enumeration.
    inline constexpr ParameterTable::NamedValue qualities[] { { 0.0f, "Standard" }, { 1.0f, "High" } };

    /** The index of the port with this role (and, for parameters and audio, this parameter or channel). */
    constexpr uint32_t indexOf (Role role, int parameterIndex = -1)
    {
        for (uint32_t i = 0; i < numPorts; ++i)
            if (ports[i].role == role && (parameterIndex < 0 || ports[i].parameterIndex == parameterIndex))
                return i;
        return numPorts;
    }

    /** A control input whose value a saved state also holds, so that a restore can overrule it. */
    constexpr bool isStateControl (Role role)
    {
        return role == Role::parameter || role == Role::quality;
    }
}
