#pragma once

// The exit codes of quorWIN. Every way the server ends with a code of its own names it here, on
// every layer; the front end, which starts the server, reads them to tell the user why it ended.
// The comment above each code says what it means in the words of the README's table of them,
// which a test holds to this enumeration. A code given a second name is the same code for
// another cause that its meaning names. The front end has codes of its own under the same names:
// these live in their namespace, and the server's own header names them without it.

#include "link/link_event.h"
#include "link/shm_link.h"

namespace server_exit {

enum ServerExitCode : int {
    // normal end: the front end's quit command; a stand-alone run finished; usage printed because
    // neither `-guimode` nor both `-control` and `-config` were given
    kExitNormal = 0,
    // the debug pause (`QUOR3D_DEBUG_PAUSE`) answered "n"; a malformed command line; `-help`; fewer
    // than 8 `-guimode` words; a version token of another build; a control file that cannot be
    // opened or is no regular file (a folder, a FIFO, a device), told on the standard output with
    // the reason; a `-winsize` the drawing layer cannot make (each side 1 to 16384 pixels) or whose
    // picture takes more memory than the hard limit (20 bytes a pixel; in a stand-alone run the
    // free memory and swap)
    kExitStartFailure = 1,
    // an exception of no known kind reached the main loop; a graphics window or its rendering
    // context cannot be made
    kExitUnknownException = 2,
    kExitWindowFailure = kExitUnknownException,
    // a stand-alone run's configuration cannot be read: it cannot be opened, is no configuration
    // file, holds a block a configuration may not hold (also inside an object's block, such as an
    // operator block of a kind the server does not know or that its object cannot have) or a
    // number outside the range its field takes, or was cut short (it ends inside a block or a
    // record)
    kExitConfigUnreadable = 3,
    // a data file or map that a stand-alone run's configuration names cannot be loaded (a data
    // file whose header is damaged among them: its scheme count short of the schemes its tables
    // hold, or a format tag that names no format of the data library), or an object that the
    // configuration asks for cannot be made: it draws from a scheme of such a data file that is
    // left out (its first data file or max/min file cannot be read, or its type is none the
    // server reads), or no loaded data set matches the one it was made on; each such object is
    // told on the standard error stream with its reason
    kExitLoadFailure = 4,
    // a stand-alone run could not make an output of its control file as asked: a picture of `Dump`
    // (a GIF picture that cannot be written, one of a format other than gif, or one drawn without
    // an operator or another part of the scene, such as an object's outline, a bounds box or a
    // colour bar, that could not read its data, such as a frame of a data file cut short or gone),
    // or the text of `Print` or any other line on the standard output, also into a pipe whose
    // reader has ended (the rest of the control file ran)
    kExitOutputUnwritten = 5,
    // a line of a stand-alone run's control file is longer than 8192 characters: it is told on the
    // standard error stream with its number; the lines before it ran, it and the rest did not
    kExitControlLineRefused = 6,
    // a line of a stand-alone run's control file could not be carried out: an unknown command, one
    // of more than 9 words (told on the standard output) or without the words it needs, a macro of
    // `LoadMacro` that cannot be opened or loaded (no regular file, or a block a macro may not hold
    // among them) or that asks for an object that cannot be made (the rest of the macro is
    // loaded), an `UnloadMacro` of a macro that is not loaded (no such file, or not loaded); it
    // is told on the standard error stream, and the rest of the control file ran. Of 5, 6 and 7 in
    // one run, the lowest is the exit code
    kExitControlLineFailed = 7,
    // the graphics window lost its connection to the X display: the X server ended, or it killed
    // the connection (as `xkill` does); the reason is in the messages window and the log
    kExitDisplayLost = 8,
    // the link's shared memory cannot be created or mapped, or is not its user's alone (another
    // user's, or open to others)
    kExitLinkMemoryFailure = 12,
    // the link event cannot be opened (no front end made it within about 6 s, or it is not its
    // user's alone), or the wake-up event cannot be made; no front end holds the link's shared
    // memory (names left by one that
    // has ended); the front end, whose process id is the third word after `-guimode`, has ended
    kExitNoFrontEnd = 13,
    // memory use passed the hard limit and the grace beyond it (a tenth of the limit)
    kExitHardMemoryLimit = 255,
};

// The link, shared with the front end, ends the program with its own codes when it cannot be made.
static_assert(kExitLinkMemoryFailure == kShmLinkFailureExitCode);
static_assert(kExitNoFrontEnd == kLinkEventFailureExitCode);

} // namespace server_exit
