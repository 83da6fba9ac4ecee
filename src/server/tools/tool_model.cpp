#include "server/tool_model.h"

#include "server/tools.h"

namespace {

ToolModel* inUse = nullptr;

} // namespace

ToolModel::ToolModel() = default;

ToolModel::~ToolModel() {
    Clear();
}

ToolModel& ToolModel::Current() {
    if (inUse == nullptr) {
        // Kept to the end of the process: tools made outside any scene join it.
        static ToolModel* const unscoped = new ToolModel;
        return *unscoped;
    }
    return *inUse;
}

ToolModel::Use::Use(ToolModel& tools) : before_(inUse) {
    inUse = &tools;
}

ToolModel::Use::~Use() {
    inUse = before_;
}

void ToolModel::Clear() {
    current = nullptr;
    tools.clear();
    result = ToolExecutedMsg{};
}
