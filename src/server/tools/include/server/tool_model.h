#pragma once

#include "server/scene_part.h"

#include "link/back_messages.h"

#include <memory>
#include <vector>

class Tool_c;

// The interactive tools of one scene: those the front end made, the one
// selected, and the one result record every tool with a result writes into.
// A scene owns one and makes it the one in use; the tools layer's functions
// work on the one in use. Main thread only.
class ToolModel : public ScenePart<ToolModel> {
public:
    ToolModel();
    // Deletes the tools.
    ~ToolModel();
    ToolModel(const ToolModel&) = delete;
    ToolModel& operator=(const ToolModel&) = delete;

    // Deletes the tools and empties the result.
    void Clear();

    std::vector<std::unique_ptr<Tool_c>> tools;
    Tool_c* current = nullptr;
    ToolExecutedMsg result;
};
