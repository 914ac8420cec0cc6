// What the editor should look like, built independently of it: each control's picture placed on the background.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace EditorArt
{
    struct Control
    {
        const char* name;          // the component's name in the editor
        const char* parameterId;   // empty for the preset buttons
        const char* resourceName;  // the picture in BinaryData
        int frameSize;             // side of a frame in the picture
        juce::Rectangle<int> designBounds;
    };

    // The knobs and the switch: frames of frameSize drawn 1:1 at the top-left of their bounds.
    const Control knobs[] {
        { "HighBand", "highband", "highband_knob_png", 180, { 87, 169, 180, 180 } },
        { "LowBand", "lowband", "lowband_knob_png", 180, { 87, 356, 180, 180 } },
        { "PreDrive", "predrive", "predrive_knob_png", 90, { 382, 167, 90, 90 } },
        { "PostGain", "postgain", "postgain_knob_png", 90, { 380, 438, 90, 90 } },
        { "DriveType", "drivetype", "drivetype_switch_png", 90, { 382, 325, 90, 90 } },
    };

    // The preset buttons, in stacking order: 60 x 60 frames drawn into the upper half of 30 x 60 bounds.
    const Control presetButtons[] {
        { "Save Button", "", "save_button_png", 60, { 434, 17, 30, 60 } },
        { "Delete Button", "", "delete_button_png", 60, { 463, 17, 30, 60 } },
        { "Previous Preset Button", "", "previous_button_png", 60, { 382, 17, 30, 60 } },
        { "Next Preset Button", "", "next_button_png", 60, { 399, 17, 30, 60 } },
    };

    // The lamp: 30 x 30 frames drawn 1:1 at the top of 30 x 60 bounds.
    const Control powerLamp { "poweR Button", "poweR power", "power_lamp_png", 30, { 497, 269, 30, 60 } };

    const juce::Rectangle<int> presetBoxBounds { 207, 20, 180, 30 };

    juce::Image picture (const char* resourceName);

    /** The frame of a control's picture. */
    juce::Image frame (const Control& control, int index);

    /** The design-size window: the background with the given frame of each knob (in the order of knobs), the
        lamp's frame and each preset button's frame (in the order of presetButtons) drawn where the editor puts
        them. */
    juce::Image fullSizeWindow (const int (&knobFrames)[5], int lampFrame, const int (&buttonFrames)[4]);
}
