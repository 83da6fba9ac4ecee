#pragma once

#include "server/exit_codes.h"

#include <cstdint>
#include <string>
#include <vector>

// Start-up of the graphics server: its command line, the product variant
// that its program name selects, the two ways to run (linked to the front
// end, or stand-alone from a control file), and its exit handler. The ways it
// ends and their exit codes are in link/server_exit_codes.h.

// Hands the table of configuration-block kinds to the block registry and
// installs what the parts that own them use besides (the time line, the
// scaling switch of objects, the colour allocation, the slicer's and the
// bounds boxes' services). Start-up runs it before it reads a configuration;
// running it again changes nothing.
void InstallConfigBlocks();

// Installs the drawing services, the configuration blocks, the tables of
// operator and object kinds and the makers of objects, and starts the drawing
// layer: what both ways to run set up after the data adapters and before the
// window.
void InstallServerParts();

// The four product variants: their program names, environment variables and
// the name of the partner program in messages.
struct ProductVariant {
    const char* programName; // null for the usual variant 0
    const char* path;        // QUOR_PATH ...
    const char* inputPath;
    const char* outputPath;
    const char* partner;
};
const ProductVariant& Variant(int variant);
// The variant of a program name (names compare exactly).
int VariantOfProgramName(const char* name);

// The folder above the folder that holds the program: the part of the path
// before its second-to-last separator; empty (false) with fewer than two.
bool ParentOfProgramFolder(const char* path, std::string& parent);
// The program file's full path as the system reports it (at most 255
// characters kept), or empty.
std::string ProgramFullPath();

// The option table.
enum OptionId { OptHelp = 1, OptConfig = 2, OptGuiMode = 3, OptControl = 4, OptWinSize = 5 };
struct CommandLineOption {
    int id;
    const char* name;
    int words; // 0 none, 1 one, -1 all that follow
    bool seen = false;
    std::vector<std::string> value;
};
// The options as matched: id -> value; -1 for an option without words.
struct MatchedOptions {
    std::vector<CommandLineOption> rows;
    const CommandLineOption* Find(int id) const;
};
// Matches argv[1..] against the table: 1 when every word was taken, 0 when a
// word matches no option or an option lacks its words.
int MatchOptions(int argc, const char* const* argv, MatchedOptions& options);
// The usage text on the standard output.
void PrintUsage();

// The program: returns the exit code of the ways that end here; the others
// end the process directly.
int QuorWinMain(int argc, char** argv);
// Linked start-up with the front end's words; never returns.
[[noreturn]] void LinkedMain(const std::vector<std::string>& words);
// Stand-alone start-up; returns when the control file is done.
int StandAloneMain(const MatchedOptions& options);
// Closes the windows and the link; registered for the process's exit in
// linked mode.
void ExitHandler();
// A linked server whose front end has ended: closes the graphics windows as
// Quit does, removes the link's names that the front end left behind, and
// ends with kExitNoFrontEnd.
[[noreturn]] void EndWithoutFrontEnd();
// The graphics window's display connection broke: tells the reason (the
// front end's messages window, the log and the standard error stream),
// closes the graphics windows and ends with kExitDisplayLost.
[[noreturn]] void EndWithLostDisplay(const std::string& reason);

// The build's version token, as both programs of one build carry it.
const char* BuildVersionToken();
