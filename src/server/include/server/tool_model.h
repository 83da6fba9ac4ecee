#pragma once

#include "link/back_messages.h"

#include <memory>
#include <vector>

class Tool_c;

// The interactive tools of one scene: those the front end made, the one
// selected, and the one result record every tool with a result writes into.
// A scene owns one and makes it the one in use; the tools layer's functions
// work on the one in use. Main thread only.
class ToolModel {
public:
    ToolModel();
    // Deletes the tools.
    ~ToolModel();
    ToolModel(const ToolModel&) = delete;
    ToolModel& operator=(const ToolModel&) = delete;

    // The tools in use: the ones a scene made current, or the program's own
    // empty set when no scene is in use.
    static ToolModel& Current();

    // Makes a set of tools the one in use for its lifetime and puts the one
    // before back at its end.
    class Use {
    public:
        explicit Use(ToolModel& tools);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        ToolModel* before_;
    };

    // Deletes the tools and empties the result.
    void Clear();

    std::vector<std::unique_ptr<Tool_c>> tools;
    Tool_c* current = nullptr;
    ToolExecutedMsg result;
};
