#pragma once

#include <string>
#include <vector>

// Running the derived-variable calculator `derived` for the server: the
// program beside the server, the server's private folder for its outputs
// and definition files, starting it without a shell and waiting for it, and
// what its exit codes (link/derived_exit_codes.h) mean to the user.

// The calculator: "derived" in the "bin" folder of the server's root folder.
std::string DerivedProgramPath();

// The server process's own folder for the calculator's outputs and
// definition files: made on first use with an unguessable name under TMPDIR
// (else /tmp), readable by this user only. Empty when it cannot be made.
const std::string& DerivedTempFolder();
// Removes the folder with everything in it; the next use makes a new one.
void DerivedRemoveTempFolder();
// Removes the private folders under TMPDIR (else /tmp) that this user's
// servers left when they ended without removing them; a folder whose server
// still runs stays. Returns how many were removed.
int DerivedSweepTempFolders();

// A path in the private folder for the next output, "a<n>.tlx" with n from a
// counter that starts at 345: a name that exists already is passed over,
// and a name once handed out is not handed out again. Empty without a
// folder.
std::string DerivedNextOutputPath();
// Sets the counter back to 345; for tests.
void DerivedResetOutputCounter();

// Deletes an output and the two files that the calculator writes beside it
// (its extension replaced by "1.1" and by "1.MXM") when the output's name
// ends in a three-character extension.
void DerivedDeleteOutputFiles(const std::string& output);

// How one run of the calculator ended.
struct DerivedRun {
    int started = 0;   // 1 when the program was started
    int waited = 0;    // 1 when its end was seen
    int exitCode = 0;  // its exit code when it ended by itself
    int signal = 0;    // the signal that ended it, else 0
    std::string error; // the system's text when it could not be started or waited for
};

// The environment the calculator is started with: the server's, with the
// root folder's variable of the server's variant (QUOR_PATH, ZEL_PATH,
// PLIM_PATH or MOREX_PATH) naming the server's root folder and those of the
// other variants taken away. The calculator then reads the definitions of
// the server's root, and keeps the user's own in the user's folder of the
// server's variant, the one the front end of that variant uses.
std::vector<std::string> DerivedEnvironment();

// Starts the program with the arguments (the first is the program name the
// calculator sees) and the environment above, without a shell, and waits
// for it to end. Callable from any thread. While it runs, its process can be
// ended by DerivedTerminateRuns.
DerivedRun DerivedRunCalculator(const std::string& program,
                                const std::vector<std::string>& arguments);
// Asks every calculator still running to end (the server is going away).
void DerivedTerminateRuns();

// The pop-up text for a run that did not end with exit code 1, or empty for
// one that did.
std::string DerivedRunMessage(const DerivedRun& run);
