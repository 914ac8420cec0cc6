// The six parameters as hosts see them: the one table that the processor's parameter layout and every plug-in
// format's description of the parameters are made from.
#pragma once

// Plain C++ without JUCE, so that a build tool (the LV2 description writer) can read it without the plug-in.
namespace ParameterTable
{
    enum class Kind
    {
        level,  // a continuous value in decibels
        choice, // whole steps, each with a name
        toggle  // 0 or 1
    };

    struct NamedValue
    {
        float value;
        const char* name;
    };

    struct Definition
    {
        const char* id;    // what states, presets and the code call it
        const char* name;  // what a host shows
        const char* label; // the unit label a host shows beside the value
        Kind kind;
        float minimum, maximum;
        double interval;   // the step hosts and the editor snap to
        float defaultValue;
        const NamedValue* namedValues; // what the steps of a choice or a toggle mean; nullptr for a level
        int numNamedValues;
    };

    inline constexpr NamedValue driveTypes[] { { 4.0f, "CLEAN" }, { 5.0f, "MEDIUM" }, { 6.0f, "DIRTY" } };

    // The switch is on, taking the drive out, by default: 1 means the drive stage is skipped.
    inline constexpr NamedValue powerStates[] { { 0.0f, "Drive on" }, { 1.0f, "Drive off" } };

    // In the host's order, which is also the order hosts number them in (0 to 5).
    inline constexpr Definition parameters[] {
        { "highband", "HiBand", "HighBand", Kind::level, -15.0f, 15.0f, 0.001, 0.0f, nullptr, 0 },
        { "lowband", "LoBand", "LowBand", Kind::level, -15.0f, 15.0f, 0.001, 0.0f, nullptr, 0 },
        { "predrive", "PreAmp", "PreDrive", Kind::level, -48.0f, 15.0f, 0.001, -36.0f, nullptr, 0 },
        { "postgain", "Post Gain", "PostGain", Kind::level, -24.0f, 24.0f, 0.1, 0.0f, nullptr, 0 },
        { "drivetype", "Drive Switch", "DriveType", Kind::choice, 4.0f, 6.0f, 1.0, 4.0f, driveTypes, 3 },
        // Lower-case p, capital R, a blank: stored states and presets carry this exact ID.
        { "poweR power", "Main Power", "poweR Power", Kind::toggle, 0.0f, 1.0f, 1.0, 1.0f, powerStates, 2 },
    };

    inline constexpr int numParameters = (int) (sizeof (parameters) / sizeof (parameters[0]));

    enum Index { highBand, lowBand, preDrive, postGain, driveType, power };
}
