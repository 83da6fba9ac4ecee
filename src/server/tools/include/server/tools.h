#pragma once

// Tools: what a left-button press in the graphics window does. The front end
// asks for one tool per entry of its tool palette (command 69), makes one
// current (command 71) and deletes them (command 70); every press runs the
// current tool, and a tool with a result for the front end sends it as
// back-message 42. Main thread only.

#include "server/id_object.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "sgl/sgl.h"

#include <cstdint>
#include <memory>
#include <vector>

class Bitmap_c;

class Tool_c : public IdObject_c {
public:
    Tool_c(const char* name, const char* cursorName);
    ~Tool_c() override = default;

    // Runs the tool for one press; the result record, or null when there is
    // nothing to send.
    virtual ToolExecutedMsg* DoIt(EventData_t& event);
    // Back-message 41 with the name and id.
    void Announce();

    SGLCursor Cursor() const { return cursor_; }

protected:
    // The one result record, with this tool's id written in.
    ToolExecutedMsg* Result();

private:
    SGLCursor cursor_ = nullptr;
};

class AnnotateTool_c : public Tool_c {
public:
    using Tool_c::Tool_c;
    ToolExecutedMsg* DoIt(EventData_t& event) override;
    // Drags the item with the pointer until the button is released; 1 when
    // it moved.
    int DragItem(void* item, int x, int y);
};

class CenterTool_c : public Tool_c {
public:
    using Tool_c::Tool_c;
    ToolExecutedMsg* DoIt(EventData_t& event) override;
};

class ColorBarTool_c : public Tool_c {
public:
    using Tool_c::Tool_c;
    ToolExecutedMsg* DoIt(EventData_t& event) override;
};

class LocationTool_c : public Tool_c {
public:
    using Tool_c::Tool_c;
    ToolExecutedMsg* DoIt(EventData_t& event) override;
};

class SkewTool_c : public Tool_c {
public:
    using Tool_c::Tool_c;
    ToolExecutedMsg* DoIt(EventData_t& event) override;
};

class PickTool_c : public Tool_c {
public:
    using Tool_c::Tool_c;
    ToolExecutedMsg* DoIt(EventData_t& event) override;
};

class BitmapTool_c : public Tool_c {
public:
    using Tool_c::Tool_c;
    ToolExecutedMsg* DoIt(EventData_t& event) override;
    // The bitmap whose positions a press toggles; without one a press does
    // nothing.
    void SetBitmap(Bitmap_c* bitmap) { bitmap_ = bitmap; }

private:
    Bitmap_c* bitmap_ = nullptr;
};

class DataInspectTool_c : public Tool_c {
public:
    using Tool_c::Tool_c;
    ToolExecutedMsg* DoIt(EventData_t& event) override;
};

// Command 69: makes a tool of the kind (other kinds make nothing).
void CreateTool(const CreateToolCmd& request);
// The first tool with the id; throws ErrTool_NoTool.
Tool_c* FindTool(int32_t id);
// Command 70: deletes the tool; an unknown id does nothing. A deleted
// current tool stops being current.
void DeleteTool(int32_t id);
// Command 71: the tool becomes current and its cursor is shown.
void SelectTool(int32_t id);
// A left-button press: the current tool runs, and its result goes to the
// front end.
void ExecuteCurrentTool(EventData_t& event);
// Command 67: the columns of a sounding.
void SendSkewTColumns(const SoundingRequestCmd& request);

Tool_c* CurrentTool();
const std::vector<std::unique_ptr<Tool_c>>& ToolList();
