#pragma once

// Selection mode of the OpenGL back end, answered on the CPU: between
// OGLBeginPick and OGLEndPick the drawing entries of the table test their
// primitives against the pick region instead of drawing. The pick's own
// entries (BeginPick, LoadName, PushName, PopName, EndPick, PickPolygons)
// are declared with the others in ogl_backend.h. Main thread only.

// 1 while a pick is open.
int OGLPicking();
// Ends an open pick without answering it: the drawing entries draw again
// and OpenGL's matrices are as before the pick. A frame that begins while a
// pick is open (its drawing was cut short) closes it this way.
void OGLClosePick();
