#pragma once

// How the calculator ends; the graphics server reads these codes.
enum ExitCode : int {
    // The usage was asked for (--help) and printed; nothing else was done.
    ExitHelp = 0,
    // A complete output was written, the user discarded it, or there was
    // nothing to compute (no output).
    ExitFinished = 1,
    // The base data set cannot be opened.
    ExitBaseUnreadable = 2,
    // The screen is too small for the dialogs.
    ExitScreenTooSmall = 3,
    // The command line is malformed.
    ExitBadCommandLine = 4,
    // The batch file named definitions and none of them can be computed:
    // each does not parse or names a variable the base lacks.
    ExitBadDefinition = 5,
    // A frame of the base data set cannot be read.
    ExitFrameUnreadable = 6,
    // The output cannot be written.
    ExitOutputUnwritable = 7
};
