#pragma once

// Entries of the drawing table that the recording table leaves alone (lines,
// points, icons, point transforms), recorded into the same call list while a
// DrawingRecorder is installed. Install after the recorder; the recorder puts
// the whole table back when it goes.

#include "drawing_recorder.h"

#include "sgl/sgl.h"

#include <cstdio>
#include <string>

namespace server_test {

inline void RecordCall(const char* format, double a = 0, double b = 0, double c = 0, double d = 0,
                       double e = 0, double f = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d, e, f);
    if (DrawingRecorder::current != nullptr)
        DrawingRecorder::current->calls.push_back(text);
}

inline void InstallDrawingOverlay() {
    SGLTable.Line = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        RecordCall("Line(%g,%g,%g,%g,%g,%g)", x0, y0, z0, x1, y1, z1);
    };
    SGLTable.Point = [](float x, float y, float z) { RecordCall("Point(%g,%g,%g)", x, y, z); };
    SGLTable.Points = [](const SGLPoint3* points, int count) {
        RecordCall("Points(%g)", count);
        for (int i = 0; i < count && count <= 100; ++i)
            RecordCall("At(%g,%g,%g)", points[i].x, points[i].y, points[i].z);
    };
    SGLTable.MakeIcon = [](const void*) {
        static int next = 100;
        return ++next;
    };
    SGLTable.DrawIcon = [](int icon, float x, float y, float z) {
        RecordCall("DrawIcon(%g,%g,%g,%g)", icon, x, y, z);
    };
    SGLTable.TransformPoint = [](float*, int) {};
    SGLTable.GetZStretch = [] { return 1; };
    SGLTable.SetZStretch = [](int) {};
}

} // namespace server_test
