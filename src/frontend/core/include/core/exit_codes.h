#pragma once

// The exit codes of quor3D. Every way the front end ends with a code of its own names it here, on
// every layer; the comment above each code says what it means in the words of the README's
// table of them, which a test holds to this enumeration. A code given a second name is the same
// code for another cause that its meaning names.

#include "link/link_event.h"
#include "link/shm_link.h"

enum FrontEndExitCode : int {
    // the main window was closed and the question answered Yes
    kExitNormal = 0,
    // the dial pictures or the colour editor cannot be made from the layout archives, the link's
    // block is not there after it was made, or the communications timer cannot start
    kExitStartFailure = 1,
    // Quit from the File menu; a layout archive (`lib/NT1280.vrf` and the others) is missing, or
    // the screen is smaller than 700 x 600 (a pop-up gives its size and the least it needs)
    kExitMenuQuit = 2,
    // A screen below the smallest class of link/screen_classes.h has no archive: it ends here too,
    // told as too small.
    kExitMissingArchive = kExitMenuQuit,
    // no display can be opened: `DISPLAY` is not set or names a display that cannot be opened (in
    // a Wayland session, the Wayland display cannot be reached either); the standard error stream
    // says which, and nothing is started
    kExitNoDisplay = 3,
    // the link's shared memory cannot be created or mapped: another front end of the same user
    // runs (it holds the user's lock, or the block of the same `QUOR_LINK_SUFFIX`), told in a
    // pop-up ("Communications buffer already exsists"), or another user's object has the block's
    // name
    kExitLinkMemoryFailure = 12,
    // the link event cannot be made (another user's or program's object has its name, told in a
    // pop-up)
    kExitLinkEvent = 13,
};

// The link, shared with the server, ends the program with its own codes when it cannot be made.
static_assert(kExitLinkMemoryFailure == kShmLinkFailureExitCode);
static_assert(kExitLinkEvent == kLinkEventFailureExitCode);
