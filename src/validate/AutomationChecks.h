// Checks parameter changes arriving inside the audio callback and from a second thread.
#pragma once

#include "CheckGroup.h"

class AutomationChecks : public CheckGroup
{
public:
    using CheckGroup::CheckGroup;

    std::vector<Check> getChecks() override;

private:
    static constexpr int automationSubBlock = 32;

    void checkSubBlockAutomation();
    void checkAutomationFromSecondThread();
};
