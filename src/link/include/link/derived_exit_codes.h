#pragma once

// How the derived-variable calculator ends: the calculator ends with these codes and the graphics
// server, which starts it, reads them (DerivedRunMessage), both from this one enumeration. Every
// way the calculator ends names its code here; the comment above each code says what it means in
// the words of the README's table of them, which a test holds to this enumeration.
enum DerivedExitCode : int {
    // the usage was asked for (`--help` or `-h` where an option goes) and printed; nothing else
    // was done
    kExitHelp = 0,
    // a complete output was written; or there was nothing to compute (the definition file cannot
    // be opened or holds no definition), and no output is written
    kExitFinished = 1,
    // the base data file or its scheme cannot be opened (the message gives the data library's
    // reasons, as `Unable to find Anomaly.1.1 in /data` for its first data file gone, `. is a
    // directory, not a data file` for a folder given as the base, or `Scheme Corrupt : frame 4
    // has 40 points along X where its file holds 39`)
    kExitBaseUnreadable = 2,
    // the screen is too small for the dialogs (without `-c`: narrower than 700 or lower than 600
    // pixels, or no display that can be opened: none named, or one named that cannot be reached)
    kExitScreenTooSmall = 3,
    // the command line is malformed
    kExitBadCommandLine = 4,
    // the definition file named definitions and none of them can be computed (each does not parse
    // or names a variable the base lacks), or it ends inside a record (it was cut short): nothing
    // is computed
    kExitBadDefinition = 5,
    // a frame of the base data set cannot be read, as when a data file of it is gone or cut short
    // (the message names the file, and the frame counted from 1 as the calculator counts frames,
    // as in `Anomaly.1.2 is cut short: frame 7 of Temperature lies past its end`)
    kExitFrameUnreadable = 6,
    // the output cannot be written, would write over the base data, or is a data set that another
    // process is writing (a model: the message names the process)
    kExitOutputUnwritable = 7,
};
