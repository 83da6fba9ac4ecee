/*
 * Empties the shared tool state, dropping the current pointer before the tools.
 */
#include "server/tool_model.h"

#include "server/tools.h"

ToolModel::ToolModel() = default;

ToolModel::~ToolModel() {
    Clear();
}

void ToolModel::Clear() {
    current = nullptr;
    tools.clear();
    result = ToolExecutedMsg{};
}
