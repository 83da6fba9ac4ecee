#pragma once

#include "link/palette.h"

#include "ssclib/significant_digits.h"

#include <array>
#include <cstdint>
#include <string>

// The graphics server's program-wide settings: what start-up found, what the
// main loop paces and draws by, and what the front end's commands change.
// Main thread only.

inline constexpr int kDisplaySwitchCount = 21;
// Display switches with a meaning of their own.
inline constexpr int kSwitchToolsActive = 3;
inline constexpr int kSwitchBoundsBoxes = 4;
inline constexpr int kSwitchSimpleDrawing = 7;
inline constexpr int kSwitchLabels = 10;

// Animation states.
inline constexpr int16_t kAnimateBackward = 0;
inline constexpr int16_t kAnimateForward = 1;
inline constexpr int16_t kAnimationStopped = 2;

// Automatic rotation of an axis: 0 turns -5 degrees a step, 1 still, any
// other value +5.
inline constexpr int32_t kRotationStill = 1;

// The root folder's size, as the front end hands it over.
inline constexpr size_t kRootFolderSize = 513;

struct ServerState {
    // Start-up.
    int variant = 0;
    int debugFlags = 0;
    int32_t instanceHandle = 0;
    std::string rootFolder = ".";
    std::string inputFolder;  // empty when unset
    std::string outputFolder; // empty when unset
    std::string macrosFolder;
    ColorRecord* colorTable = nullptr; // 256 records

    // Main loop and redraw.
    int16_t animationState = kAnimationStopped;
    float animationInterval = 0.2f;
    int16_t modeFlag = 0;
    int twoPassDrawing = 1;
    std::array<int16_t, kDisplaySwitchCount> displaySwitches{};
    int redrawInProgress = 0;
    int skipOutlines = 0; // the next redraw leaves out the objects' outlines
    int synced = 0;
    double lastFrameTimeSent = 0.0;

    // View.
    std::array<float, 3> translation{};
    std::array<float, 3> rotation{};
    std::array<int32_t, 3> autoRotation{kRotationStill, kRotationStill, kRotationStill};
    float verticalStretch = 1.0f;
    int32_t foreground = 10;
    int32_t background = 0;
    int32_t reversedColors = 0;
    int32_t iconColor = 191;   // bitmaps and icons are drawn in it
    int32_t textBoxColor = 50; // boxes behind whole strings
    int32_t timeZoneMode = 0;
    bool hasTimeZone = false;
    std::string timeZone;
    int32_t closedDialog = 0;

    // Windows and commands.
    int windowCount = 0;
    int16_t storedWord = 0;
    int16_t savedAnimationState = kAnimationStopped;
    std::array<int32_t, 3> savedAutoRotation{kRotationStill, kRotationStill, kRotationStill};
    int32_t selectedDataSetId = 0;
    float particleClipHigh;
    float particleClipLow;

    // Fixed colours of the rainbow for particles, icons and bitmaps; every
    // fill of a scaled colour block moves them into its range.
    std::array<int32_t, 14> referenceColors{15,  33,  41,  50,  57,  67,  71,
                                            102, 112, 122, 147, 170, 183, 191};

    // Flags the drawing layer sets.
    int openGLInUse = 0;
    int printScale = 0;

    ServerState();
};

// The one set of settings.
ServerState& Server();
// Puts every setting back to its start value (the colour table stays); for
// tests.
void ResetServerState();

// The program-wide number formatter; its significance is the significant
// digits setting (4 at start).
SignificantDigits_c& ServerNumberFormat();
