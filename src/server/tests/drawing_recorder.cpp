/*
 * Replaces entries of the global drawing table with functions that write each call as text into
 * the current recorder, or answer from values the test has set. The replacements capture nothing
 * and reach the recorder through one static pointer, so one recorder at a time should be alive.
 * Construction saves the table and sets the pointer; destruction undoes both.
 */
#include "drawing_recorder.h"

#include <cstdarg>
#include <cstdio>

namespace server_test {

// Set for the lifetime of a recorder and null otherwise. The replaced table entries follow it
// without a check.
DrawingRecorder* DrawingRecorder::current = nullptr;

namespace {

// The attribute lets the compiler check arguments against the format, and GCC accepts it in this
// place only on a declaration, not on a definition.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
    // Longer texts are cut to 511 characters and still end properly. A format of "CloseWindow(%d)"
    // with 3 is stored as "CloseWindow(3)".
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DrawingRecorder::current->calls.push_back(text);
}

} // namespace

// The table is saved in the initialiser, before the body changes any entry. Entries not assigned
// below keep their earlier functions.
DrawingRecorder::DrawingRecorder() : saved_(SGLTable) {
    current = this;
    SGLTable.OpenWindow = [](int id, int x, int y, int width, int height, SGLWindowHandle parent,
                             int onScreen) {
        Record("OpenWindow(%d,%d,%d,%d,%d,%u,%d)", id, x, y, width, height, parent, onScreen);
        return 1;
    };
    SGLTable.CloseWindow = [](int id) {
        Record("CloseWindow(%d)", id);
        return 1;
    };
    SGLTable.CloseAllWindows = [] { Record("CloseAllWindows()"); };
    // The call is recorded before the hook runs, so the hook already finds it in the list. Nothing
    // is added to the events queue.
    SGLTable.PostEvent = [](int code, int extra) {
        Record("PostEvent(%d,%d)", code, extra);
        if (current->onPostEvent)
            current->onPostEvent();
    };
    SGLTable.Rotate = [](float degrees, char axis) { Record("Rotate(%g,%c)", degrees, axis); };
    SGLTable.Translate = [](float x, float y, float z) { Record("Translate(%g,%g,%g)", x, y, z); };
    SGLTable.SetProjection = [](double nearDistance, double farDistance) {
        Record("SetProjection(%g,%g)", nearDistance, farDistance);
    };
    SGLTable.ResetModelMatrix = [] { Record("ResetModelMatrix()"); };
    SGLTable.SetLineWidth = [](int width) { Record("SetLineWidth(%d)", width); };
    SGLTable.DumpGif = [](int mode, const char* name) {
        Record("DumpGif(%d,%s)", mode, name);
        return current->outputResult;
    };
    SGLTable.Print = [](int mode, int second) {
        Record("Print(%d,%d)", mode, second);
        return current->outputResult;
    };
    SGLTable.SelectPrinter = [] { Record("SelectPrinter()"); };
    // Queries such as this one answer without being recorded, so they do not disturb a comparison
    // of calls.
    SGLTable.GetWindowHandle = []() -> SGLWindowHandle { return 4242; };
    SGLTable.GetWindowSize = [](int* width, int* height) {
        *width = current->windowWidth;
        *height = current->windowHeight;
    };
    SGLTable.LoadColorMaps = [] { Record("LoadColorMaps()"); };
    SGLTable.Clear = [] {
        Record("Clear()");
        if (current->onClear)
            current->onClear();
    };
    SGLTable.SwapBuffers = [] { Record("SwapBuffers()"); };
    SGLTable.SetColor = [](int index) { Record("SetColor(%d)", index); };
    // Only the number of points is kept; their positions are not recorded.
    SGLTable.Polyline = [](const SGLPoint3*, int count, const SGLPoint3*) {
        Record("Polyline(%d)", count);
    };
    // Answers 1 whatever SetZStretch was last given.
    SGLTable.GetZStretch = [] { return 1; };
    SGLTable.BeginLine = [](float x, float y, float z) { Record("BeginLine(%g,%g,%g)", x, y, z); };
    SGLTable.Vertex = [](float x, float y, float z) { Record("Vertex(%g,%g,%g)", x, y, z); };
    SGLTable.EndLine = [] { Record("EndLine()"); };
    SGLTable.SetZStretch = [](int on) { Record("SetZStretch(%d)", on); };
    SGLTable.DrawIcon = [](int icon, float x, float y, float z) {
        Record("DrawIcon(%d,%g,%g,%g)", icon, x, y, z);
    };
    SGLTable.Resize = [] { Record("Resize()"); };
    SGLTable.WindowReady = [] { return current->windowReady; };
    // The two conversions are inverses: a display value of 5 becomes a height of 10, and 10 goes
    // back to 5.
    SGLTable.DisplayToHeight = [](float display) { return display * 2.0f; };
    SGLTable.HeightToDisplay = [](float height) { return height / 2.0f; };
    SGLTable.EventPending = [] { return current->events.empty() ? 0 : 1; };
    // Hands out events in the order the test queued them. With an empty queue it returns -1 and
    // leaves the caller's data untouched.
    SGLTable.NextEvent = [](EventData_t* data) {
        if (current->events.empty())
            return -1;
        *data = current->events.front();
        current->events.pop_front();
        return static_cast<int>(data->type);
    };
}

DrawingRecorder::~DrawingRecorder() {
    SGLTable = saved_;
    current = nullptr;
}

// Matches by prefix, so "Close" finds both CloseWindow and CloseAllWindows, and an empty prefix
// finds every call. Order is kept.
std::vector<std::string> DrawingRecorder::CallsOf(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        if (call.compare(0, prefix.size(), prefix) == 0)
            found.push_back(call);
    }
    return found;
}

} // namespace server_test
