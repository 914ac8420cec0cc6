// A routed message: travels along a path of unit names from the graph server down the unit tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Message
{
    // The payload is carried unchanged to the units' local handlers; nothing in the graph reads it.
    std::int32_t payloadInt = 0;
    std::vector<std::string> address;
    std::int32_t payloadCode = 5;
    bool payloadFlag = false;
    double payloadValue = 0.0;
    std::string payloadText;

    // Index into address of the element being resolved; each unit on the way advances it by one.
    std::int32_t cursor = 0;
    bool deliver = false;
};
