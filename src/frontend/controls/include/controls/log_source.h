#pragma once

#include "ssclib/debug_log.h"

// Debug-log lines written while it lives carry this source position (a dialog binding its
// controls names itself in the lines about missing ones).
class LogSource {
public:
    LogSource(const char* file, int line) { ssDebugKeepSource(file, line); }
    ~LogSource() { ssDebugKeepSource(nullptr, 0); }
    LogSource(const LogSource&) = delete;
    LogSource& operator=(const LogSource&) = delete;
};
