// Which of the host's control input ports moved since the plug-in last looked.
#include "ControlPortFollower.h"

ControlPortFollower::ControlPortFollower() = default;

void ControlPortFollower::connect (uint32_t portIndex, const float* data) noexcept
{
    if (portIndex < PortLayout::numPorts)
        ports[portIndex] = data;
}
