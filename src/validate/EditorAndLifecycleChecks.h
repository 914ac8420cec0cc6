// Checks the editor opening, resizing and closing while audio runs, and the life cycle of instances.
#pragma once

#include "CheckGroup.h"

class EditorAndLifecycleChecks : public CheckGroup
{
public:
    using CheckGroup::CheckGroup;

    std::vector<Check> getChecks() override;

private:
    static constexpr int editorOpenings = 8;
    static constexpr int instancesCreatedAndDestroyed = 16;

    void checkEditorWhileProcessing();
    void checkLifecycle();
};
