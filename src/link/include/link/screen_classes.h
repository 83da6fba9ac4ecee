#pragma once

// The classes of screen the programs lay their windows out for. The front end chooses its layout
// archives, its main window's frame and the graphics window that command 7 asks of the server by
// the class of the screen; the calculator chooses its dialogs' archive by the same class. A screen
// belongs to the first class, largest first, whose least width and height it reaches.
//
// A screen below the smallest class has no layout archive. The calculator ends with
// kExitScreenTooSmall (link/derived_exit_codes.h); the front end tells the screen's size and the
// least it needs, and ends as for a missing archive (kExitMissingArchive, exit code 2,
// core/exit_codes.h).

#include <array>

struct ScreenClass {
    int leastWidth;
    int leastHeight;
    const char* name;          // the screen the layouts are drawn for: "1280x1024"
    const char* mainArchive;   // the front end's main layout archive, in the root's lib folder
    const char* popupsArchive; // the pop-up dialogs' archive: the front end's and the calculator's
    // The front end's main window and the graphics window (command 7): x, y, width, height.
    std::array<int, 4> mainWindow;
    std::array<int, 4> graphicsWindow;
};

inline constexpr std::array<ScreenClass, 3> kScreenClasses = {{
    {.leastWidth = 1200,
     .leastHeight = 1000,
     .name = "1280x1024",
     .mainArchive = "NT1280.vrf",
     .popupsArchive = "popups1280.vrf",
     .mainWindow = {0, 0, 200, 50},
     .graphicsWindow = {177, 162, 923, 807}},
    {.leastWidth = 1000,
     .leastHeight = 700,
     .name = "1024x768",
     .mainArchive = "NT1024.vrf",
     .popupsArchive = "popups1024.vrf",
     .mainWindow = {0, 0, 250, 50},
     .graphicsWindow = {180, 162, 680, 574}},
    {.leastWidth = 700,
     .leastHeight = 600,
     .name = "800x600",
     .mainArchive = "NT800.vrf",
     .popupsArchive = "NT800.vrf",
     .mainWindow = {0, 0, 255, 47},
     .graphicsWindow = {140, 159, 550, 436}},
}};

// The windows on a screen below the smallest class; it has no archives.
inline constexpr ScreenClass kScreenBelowEveryClass = {.leastWidth = 0,
                                                       .leastHeight = 0,
                                                       .name = "",
                                                       .mainArchive = "",
                                                       .popupsArchive = "",
                                                       .mainWindow = {140, 0, 255, 47},
                                                       .graphicsWindow = {140, 158, 396, 336}};

// On a screen, or in a graphics window, no wider than this (pixels), operators are listed by their
// short names (link/operator_names.h).
inline constexpr int kShortOperatorNamesWidth = 850;

// The class of a screen of that size; null for a screen below the smallest class.
constexpr const ScreenClass* ScreenClassOf(int width, int height) {
    for (const ScreenClass& screen : kScreenClasses)
        if (width >= screen.leastWidth && height >= screen.leastHeight)
            return &screen;
    return nullptr;
}

// The class of a screen of that size, or kScreenBelowEveryClass.
constexpr const ScreenClass& ScreenLayoutOf(int width, int height) {
    const ScreenClass* screen = ScreenClassOf(width, height);
    return screen ? *screen : kScreenBelowEveryClass;
}
