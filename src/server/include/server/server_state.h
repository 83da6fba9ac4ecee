#pragma once

#include "picture/palette.h"

#include "ssclib/significant_digits.h"

#include <cstdint>
#include <string>

// The graphics server's program-wide settings: what start-up found, set once
// at start-up and read everywhere, and the drawing layer's flags. What the
// front end's commands change in a scene is the scene's view settings
// (ViewSettings). Main thread only.

// The root folder's size, as the front end hands it over.
inline constexpr size_t kRootFolderSize = 513;

struct ServerState {
    // Start-up.
    int variant = 0;
    int debugFlags = 0; // the front end's debug command changes them too
    int32_t instanceHandle = 0;
    std::string rootFolder = ".";
    std::string inputFolder;  // empty when unset
    std::string outputFolder; // empty when unset
    std::string macrosFolder;
    ColorRecord* colorTable = nullptr; // 256 records

    // Flags the drawing layer sets.
    int openGLInUse = 0;
    int printScale = 0;
};

// The one set of settings.
ServerState& Server();
// Puts every setting back to its start value (the colour table stays); for
// tests of start-up.
void ResetServerState();

// The program-wide number formatter; its significance is the significant
// digits setting (4 at start).
SignificantDigits_c& ServerNumberFormat();
