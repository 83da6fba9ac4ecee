#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class RecordFile_c;

// The view settings that the front end's commands change: automatic
// rotation, animation speed, vertical stretch, swapped drawing colours, the
// time zone, and the near and far clip planes that follow every change of the
// view. The values live in ServerState.

// Automatic rotation of the three axes (0 turns -5 degrees a step, 1 still,
// any other value +5).
void SetAutoRotation(int32_t x, int32_t y, int32_t z);
int32_t GetAutoRotationX();
int32_t GetAutoRotationY();
int32_t GetAutoRotationZ();
// Nonzero when any axis turns.
int IsAutoRotating();
// One step of the automatic rotation: each turning axis by 5 degrees about
// the view centre's depth, angles kept within 0-360; then the view goes to
// the front end (back-message 34), the clip planes follow and a repaint is
// posted.
void AutoRotateStep();

// The longest animation interval, in seconds per frame.
inline constexpr float kLongestAnimationInterval = 60.0f;
// Seconds per animation frame; 0 switches pacing off. An interval that is
// not a number, infinite or negative is refused (the one in force stays); a
// longer one than kLongestAnimationInterval is taken as that. Both are
// logged.
void SetAnimationSpeed(float interval);
// The factor heights are drawn with; the clip planes follow.
void SetVerticalStretch(float factor);
// Exchanges the foreground and background colours; returns the old reversed
// flag.
int32_t SwapDrawColors();
// The time zone of frame times: the machine's (mode nonzero) or the text.
void SetTimeZone(int32_t mode, const char* text);
// Keeps the handle of a dialog that closed; nothing reads it.
void NoteClosedDialog(int32_t handle);

// One box of the scene in graphics-cube coordinates: the maxima first.
struct SceneBox {
    float xmax, xmin, ymax, ymin, zmax, zmin;
};
// The eye-space depth range of the scene: low and high x, y, z over the
// corners of every box the scene has. Returns the number of boxes taken; with
// none, high equals low.
int DepthRange(float low[3], float high[3]);
// Where DepthRange finds the scene's boxes: the coordinate frame's cube
// (false when there is none) and the bounds of every data set, whose heights
// DepthRange multiplies by the vertical stretch. The parts that own them
// install the sources; a query that raises a server error leaves its box out.
struct SceneBoxSources {
    std::function<bool(SceneBox& cube)> coordinateCube;
    std::function<void(std::vector<SceneBox>& boxes)> dataSetBounds;
};
void InstallSceneBoxSources(const SceneBoxSources& sources);
// The same over the given boxes: each box's 8 corners are taken into eye
// space (SGLTransformPoint with flag 1).
int DepthRangeOf(const SceneBox* boxes, int count, float low[3], float high[3]);
// Sets the near and far clipping distances around the scene, with a margin of
// a quarter of its depth (at least 140) and the near plane no closer than
// 1.01. An empty scene is taken as lying between 1.01 and 7000 and gets its
// margin too, so its far plane is about 8750.
void UpdateClipPlanes();

// The view-state block (kind 1) of configuration and macro files. Reading
// takes records up to a block end or the end of the data and returns that
// tag; each setting it finds is applied and told to the front end.
int ReadViewState(RecordFile_c& file);
void WriteViewState(RecordFile_c& file);
// The loader of a view-state block standing at the top level.
void LoadViewStateBlock(RecordFile_c& file, int id, int counter);

// Transform files: exactly 88 bytes, 22 big-endian floats: the view's
// translation x, y, z, its rotation about x, y, z, then the 16 values of the
// model matrix. Reading sets the view and the model matrix and tells the
// front end (back-message 34); a file that cannot be opened or is shorter
// than 88 bytes leaves the view as it was and is reported.
void ReadTransformFile(const char* path);
void WriteTransformFile(const char* path);

// The current frame time in the display time zone: the machine's zone with
// its summer time at that moment when the time-zone mode is nonzero, else
// the offset of the zone text ("EST-5" is five hours west).
struct FrameCalendarRecord {
    int32_t year = 1970;
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    double seconds = 0.0;
    int32_t zoneOffset = 0; // seconds east of GMT
};
void FrameCalendar(FrameCalendarRecord& record);
// The same for a given time, in seconds since 1970-01-01 GMT.
void CalendarAt(double time, FrameCalendarRecord& record);

// The coordinate-system lines would be kept in a retained list of the
// drawing layer; the OpenGL layer has none, so both change nothing.
void DiscardCoordLines();
void RecordCoordLines();
