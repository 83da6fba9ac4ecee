#pragma once

// A drawing table that records the calls the server makes into it, and a
// window event queue the test fills. Installed for its lifetime; the table
// before it comes back afterwards.

#include "sgl/sgl.h"

#include <deque>
#include <string>
#include <vector>

namespace server_test {

class DrawingRecorder {
public:
    DrawingRecorder();
    ~DrawingRecorder();
    DrawingRecorder(const DrawingRecorder&) = delete;
    DrawingRecorder& operator=(const DrawingRecorder&) = delete;

    // The calls in order, as "Name(arguments)".
    std::vector<std::string> calls;
    // Calls whose text starts with the prefix.
    std::vector<std::string> CallsOf(const std::string& prefix) const;
    // Window events handed out by SGLNextEvent.
    std::deque<EventData_t> events;
    // What SGLWindowReady answers.
    int windowReady = 0;
    // What SGLDumpGif and SGLPrint answer (1: the picture was written).
    int outputResult = 1;
    // What SGLGetWindowSize answers.
    int windowWidth = 640;
    int windowHeight = 480;
    // Run at SGLClear (inside a redraw), when set.
    void (*onClear)() = nullptr;
    // Run at SGLPostEvent, when set.
    void (*onPostEvent)() = nullptr;

    static DrawingRecorder* current;

private:
    SGLTable_t saved_;
};

} // namespace server_test
