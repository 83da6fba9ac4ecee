/*
 * Creates, finds, selects, runs and deletes the tools held in the shared ToolModel. The model's
 * list owns each tool, while the current tool is a bare pointer into that list, so deletion has to
 * keep the two in step. A new tool announces its id in a message, and later select and delete
 * requests name it by that id. Running the current tool sends back the record its DoIt returns, if
 * there is one. The functions that change or run tools hold a SigHold while they do so.
 */
#include "server/tools.h"

#include "server/interrupt_holds.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/tool_model.h"

#include "ssclib/debug_log.h"

#include <algorithm>

namespace {

std::unique_ptr<Tool_c> MakeTool(int32_t kind, const char* name, const char* cursor) {
    switch (kind) {
    case ToolAnnotate:
        return std::unique_ptr<Tool_c>(new (ML_HERE) AnnotateTool_c(name, cursor));
    case ToolCenter:
        return std::unique_ptr<Tool_c>(new (ML_HERE) CenterTool_c(name, cursor));
    case ToolColorBar:
        return std::unique_ptr<Tool_c>(new (ML_HERE) ColorBarTool_c(name, cursor));
    case ToolLocation:
        return std::unique_ptr<Tool_c>(new (ML_HERE) LocationTool_c(name, cursor));
    case ToolSkew:
        return std::unique_ptr<Tool_c>(new (ML_HERE) SkewTool_c(name, cursor));
    case ToolPick:
        return std::unique_ptr<Tool_c>(new (ML_HERE) PickTool_c(name, cursor));
    case ToolBitmap:
        return std::unique_ptr<Tool_c>(new (ML_HERE) BitmapTool_c(name, cursor));
    case ToolInspect:
        return std::unique_ptr<Tool_c>(new (ML_HERE) DataInspectTool_c(name, cursor));
    // An unknown kind gives null, which CreateTool drops without adding or announcing anything.
    default:
        return nullptr;
    }
}

} // namespace

Tool_c::Tool_c(const char* name, const char* cursorName) : IdObject_c(name) {
    cursor_ = SGLLoadCursor(cursorName ? cursorName : "");
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("New tool %s is cursor ID %p", cursorName ? cursorName : "",
                  static_cast<const void*>(cursor_));
    // This runs in the base constructor, so the message goes out before the derived constructor's
    // body and before CreateTool has put the tool in the list.
    Announce();
}

ToolExecutedMsg* Tool_c::DoIt(EventData_t&) {
    return nullptr;
}

void Tool_c::Announce() {
    ToolCreatedMsg message;
    message.name = GetNameText();
    message.toolId = GetId();
    SndBackMsg(message);
}

// Hands out the one record in the model, not a fresh one. Just toolId is set here; other fields
// keep what the last use left, and the next call overwrites the id.
ToolExecutedMsg* Tool_c::Result() {
    ToolExecutedMsg& result = ToolModel::Current().result;
    result.toolId = GetId();
    return &result;
}

void CreateTool(const CreateToolCmd& request) {
    std::vector<std::unique_ptr<Tool_c>>& tools = ToolModel::Current().tools;
    SigHold hold;
    std::unique_ptr<Tool_c> tool =
        MakeTool(request.kind, request.name.c_str(), request.cursorName.c_str());
    if (tool)
        tools.push_back(std::move(tool));
}

Tool_c* FindTool(int32_t id) {
    std::vector<std::unique_ptr<Tool_c>>& tools = ToolModel::Current().tools;
    for (const std::unique_ptr<Tool_c>& tool : tools) {
        if (tool->GetId() == id)
            return tool.get();
    }
    // An unknown id throws, so callers never get null from here; DeleteTool does its own search
    // and ignores such an id instead.
    throw ErrTool_NoTool(__FILE__, __LINE__, id);
}

void DeleteTool(int32_t id) {
    std::vector<std::unique_ptr<Tool_c>>& tools = ToolModel::Current().tools;
    Tool_c*& current = ToolModel::Current().current;
    SigHold hold;
    const auto at =
        std::find_if(tools.begin(), tools.end(),
                     [id](const std::unique_ptr<Tool_c>& tool) { return tool->GetId() == id; });
    if (at == tools.end())
        return;
    // The next press must not run a deleted tool.
    if (current == at->get())
        current = nullptr;
    tools.erase(at);
}

void SelectTool(int32_t id) {
    Tool_c*& current = ToolModel::Current().current;
    SigHold hold;
    // The lookup comes before the assignment, so when it throws, the earlier selection and cursor
    // stay as they were.
    Tool_c* tool = FindTool(id);
    current = tool;
    SGLSetCursor(tool->Cursor());
}

void ExecuteCurrentTool(EventData_t& event) {
    Tool_c*& current = ToolModel::Current().current;
    SigHold hold;
    if (current == nullptr)
        return;
    // A null record means the tool has nothing to report, and no message is sent.
    if (ToolExecutedMsg* record = current->DoIt(event))
        SndBackMsg(*record);
}

Tool_c* CurrentTool() {
    return ToolModel::Current().current;
}

const std::vector<std::unique_ptr<Tool_c>>& ToolList() {
    return ToolModel::Current().tools;
}
