// Checks what a host reads before anything runs: the plug-in's identity, parameters, programs and bus layouts.
#pragma once

#include "CheckGroup.h"

class IdentityAndBusChecks : public CheckGroup
{
public:
    using CheckGroup::CheckGroup;

    std::vector<Check> getChecks() override;

private:
    void checkIdentity();
    void checkBusLayouts();
};
