#pragma once

#include "server/scene_part.h"

#include "link/animation_interval.h"
#include "link/command_messages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RecordFile_c;

// The scene's view and animation settings, the view layer's part of the
// scene: what the front end's commands change and the redraw draws by.
struct ViewSettings : ScenePart<ViewSettings> {
    ViewSettings() { displaySwitches[kSwitchBoundsBoxes] = 1; }

    // The view.
    std::array<float, 3> translation{};
    std::array<float, 3> rotation{};
    std::array<int32_t, 3> autoRotation{kRotationStill, kRotationStill, kRotationStill};
    float verticalStretch = 1.0f;

    // Animation: the state and the seconds per frame (0: unpaced).
    int16_t animationState = kAnimationStopped;
    float animationInterval = 0.2f;
    // The motion a picture being printed stopped, for its end to bring back.
    int16_t savedAnimationState = kAnimationStopped;
    std::array<int32_t, 3> savedAutoRotation{kRotationStill, kRotationStill, kRotationStill};

    // Drawing colours.
    int32_t foreground = 10;
    int32_t background = 0;
    int32_t reversedColors = 0;
    int32_t iconColor = 191;   // bitmaps and icons are drawn in it
    int32_t textBoxColor = 50; // boxes behind whole strings
    // Fixed colours of the rainbow for particles, icons and bitmaps; every
    // fill of a scaled colour block moves them into its range.
    std::array<int32_t, 14> referenceColors{15,  33,  41,  50,  57,  67,  71,
                                            102, 112, 122, 147, 170, 183, 191};

    // The time zone of frame times.
    int32_t timeZoneMode = kTimeZoneNamed;
    bool hasTimeZone = false;
    std::string timeZone;

    // How the redraw draws: the display switches (bounds boxes on), two
    // passes for transparency, and the front end's interactive mode (view
    // commands redraw at once while it is nonzero).
    std::array<int16_t, kDisplaySwitchCount> displaySwitches{};
    int twoPassDrawing = 1;
    int16_t modeFlag = 0;

    // What the front end chose: the selected data set, the particles' clip
    // heights, the word it stores, the dialog it closed last.
    int32_t selectedDataSetId = 0;
    float particleClipHigh = kUnsetFloat; // no clip
    float particleClipLow = -kUnsetFloat;
    int16_t storedWord = 0;
    int32_t closedDialog = 0;
};

// What the front end's commands do to the view settings: automatic
// rotation, animation speed, vertical stretch, swapped drawing colours, the
// time zone, and the near and far clip planes that follow every change of the
// view.

// Automatic rotation of the three axes (0 turns -5 degrees a step, 1 still,
// any other value +5).
void SetAutoRotation(int32_t x, int32_t y, int32_t z);
// Nonzero when any axis turns.
int IsAutoRotating();
// One step of the automatic rotation: each turning axis by 5 degrees about
// the view centre's depth, angles kept within 0-360; then the view goes to
// the front end (back-message 34), the clip planes follow and a repaint is
// posted.
void AutoRotateStep();

// Seconds per animation frame; 0 switches pacing off. An interval that is
// not a number, infinite or negative is refused (the one in force stays); a
// longer one than kLongestAnimationInterval is taken as that
// (AcceptedAnimationInterval). Both are logged.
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

// Tells the front end the view (back-message 34): the translation, its depth
// in the units of the front end's depth slider (the drawing layer's height
// transform), and the rotation in degrees.
void SendViewToFrontEnd();
// Whether all the values are numbers of finite size: a view read from a file
// is taken only then.
bool FiniteView(const float* values, int count);
// The view values that a model matrix (as the drawing layer gives it, without
// the viewing distance) stands for: the translation is where the scene's
// origin lies before the eye, the rotation the turns about x, y and z (the
// turn about z first) in degrees within [0, 360).
void ViewFromModelMatrix(const float matrix[16], std::array<float, 3>& translation,
                         std::array<float, 3>& rotation);
// The home view for a box of the scene (cube coordinates) in a window of the
// size given (0 x 0: 4 by 3): seen from above, centred, far enough that the
// box's top with a margin fills the window's narrower way. Gives the
// translation that takes the drawing layer's home there and the depth to
// keep as the view's translation, at which turns then pivot: the box's
// centre. False for an empty box.
bool HomeViewFit(const SceneBox& box, int width, int height, float translation[3],
                 float& pivotDepth);
// The home view: the drawing layer's home, moved so that the loaded data
// sets' boxes (heights stretched; else the coordinate frame's cube) are seen
// whole and centred; the rotation is 0. The front end hears the view, and the
// clip planes follow.
void HomeView();

// The view-state block (kViewStateBlock) of configuration and macro files. Reading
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
