#include "server/control_file.h"

#include "server/data_file.h"
#include "server/exit_codes.h"
#include "server/main_loop.h"
#include "server/macro_file.h"
#include "server/message_output.h"
#include "server/model_sync.h"
#include "server/program_name.h"
#include "server/scene.h"
#include "server/server_state.h"
#include "server/standard_output.h"
#include "server/start_up.h"
#include "server/time_line.h"

#include "link/path_names.h"
#include "sgl/sgl.h"

#include "ssclib/debug_log.h"
#include "ssclib/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

enum class Action {
    Dump,
    Exit,
    Comment,
    Help,
    Print,
    LoadMacro,
    NextFrame,
    UnloadMacro,
    Transforms
};

struct CommandRow {
    const char* word;
    Action action;
};

// Searched in this order; the first row whose word begins the command word
// wins, so "h" takes every word starting with "h" that no earlier row took.
const CommandRow commandTable[] = {
    {"dump", Action::Dump},
    {"Dump", Action::Dump},
    {"exit", Action::Exit},
    {"Exit", Action::Exit},
    {"#", Action::Comment},
    {"Help", Action::Help},
    {"help", Action::Help},
    {"?", Action::Help},
    {"h", Action::Help},
    {"q", Action::Exit},
    {"print", Action::Print},
    {"Print", Action::Print},
    {"loadmacro", Action::LoadMacro},
    {"LoadMacro", Action::LoadMacro},
    {"nextframe", Action::NextFrame},
    {"NextFrame", Action::NextFrame},
    {"UnloadMacro", Action::UnloadMacro},
    {"unloadmacro", Action::UnloadMacro},
    {"transforms", Action::Transforms},
    {"Transforms", Action::Transforms},
};

// The help text: every command a control file takes, as it is written.
constexpr const char* kHelpText = "Available commands:\n"
                                  "\tLoadMacro macrofile\n"
                                  "\tUnloadMacro macrofile\n"
                                  "\tNextFrame\n"
                                  "\tDump gif filename\n"
                                  "\tPrint words\n"
                                  "\tHelp\n"
                                  "\tExit\n"
                                  "\t# comment\n";

constexpr const char* kSeparators = " \t\n\r\f\v";

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

const CommandRow* FindRow(const std::string& word) {
    for (const CommandRow& row : commandTable) {
        if (word.compare(0, std::strlen(row.word), row.word) == 0)
            return &row;
    }
    return nullptr;
}

void Dump(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        ControlError("Usage: Dump gif filename");
        return;
    }
    if (arguments[0] != "gif") {
        // The picture asked for is not written, as when its file cannot be.
        std::fprintf(stderr, "Unknown output format %s.\n", arguments[0].c_str());
        ssDebugPrintf("Dump: Unknown output format %s", arguments[0].c_str());
        NoteStandAloneFailure(kExitOutputUnwritten, nullptr);
        return;
    }
    // A path as long as the line can hold joins whole: a shortened join would put the picture
    // somewhere else.
    const std::string path = JoinedPath(Server().outputFolder.c_str(), arguments[1].c_str());
    SGLDumpGif(1, HostPath(path.c_str()).c_str());
    WriteRunOutput("\n");
}

// Why UnloadMacro found no macro of the path loaded: there is no such file, or it was not loaded.
std::string NotLoadedReason(const std::string& path) {
    std::error_code failure;
    const bool exists = std::filesystem::exists(HostPath(path.c_str()), failure);
    if (failure)
        return failure.message();
    return exists ? "it is not loaded" : std::strerror(ENOENT);
}

// Print's words go to the standard output. When it cannot take them (it is a file on a full
// disk, say) a stand-alone run says so and ends with the exit code of an unwritten output.
void Print(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments)
        text += argument + " ";
    WriteRunOutput(text + "\n");
}

} // namespace

void ControlError(const char* text) {
    std::fprintf(stderr, "Error: %s.\n", text);
    ssDebugPrintf("Error: %s.", text);
    NoteStandAloneFailure(kExitControlLineFailed, nullptr);
}

ControlFile::~ControlFile() {
    Close();
}

void ControlFile::Open(const char* path) {
    Close();
    if (std::strcmp(path, "-") == 0) {
        WriteRunOutput("Interactive CLI usage not supported on NT\n");
        return;
    }
    // Only a regular file is a control file: a FIFO that nobody writes to, a folder or a device
    // in its place is refused as what it is, never waited on.
    ssRegularFileOpening opening;
    file_ = ssOpenRegularFileStream(HostPath(path).c_str(), opening);
    if (file_ == nullptr) {
        WriteRunOutput(std::string(Name()) + " Could not open file " + path + ": " +
                       opening.Reason() + ".\n");
        std::exit(kExitStartFailure);
    }
    path_ = path;
    WriteRunOutput(std::string("Running ") + path + "\n");
}

bool ControlFile::ReadLine(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    int c = std::fgetc(file_);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(file_)) {
        if (line.size() == static_cast<size_t>(kControlLineLength)) {
            tooLong = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
    return true;
}

int ControlFile::NextCommand(Scene& scene) {
    // Exit (or q) ends the control file: the lines after it are not read.
    if (file_ == nullptr || ended_)
        return 0;
    std::string line;
    bool tooLong = false;
    if (!ReadLine(line, tooLong))
        return 0;
    ++lineNumber_;
    if (tooLong) {
        // A command cut short is not run, nor are the commands after it, which may need it; the
        // exit code tells the caller that the control file did not run to its end.
        std::fprintf(stderr,
                     "Line %d of %s exceeded maximum length of %d characters! The rest of the "
                     "control file is not run.\n",
                     lineNumber_, path_.c_str(), kControlLineLength);
        std::fflush(stderr);
        ssDebugPrintf("Line %d of %s exceeded maximum length of %d characters! The rest of the "
                      "control file is not run.",
                      lineNumber_, path_.c_str(), kControlLineLength);
        NoteStandAloneFailure(kExitControlLineRefused, nullptr);
        ended_ = 1;
        return 0;
    }
    // A command or path never holds a NUL byte: the line would be carried out as the part of it
    // before the byte (a picture written under a name cut short), so it is refused whole.
    if (line.find('\0') != std::string::npos) {
        ControlError(("Line " + std::to_string(lineNumber_) + " of " + path_ +
                      " holds a NUL byte, which no command takes: it is not run")
                         .c_str());
        return 1;
    }
    ExecuteLine(scene, line.c_str());
    return 1;
}

void ControlFile::ExecuteLine(Scene& scene, const char* line) {
    std::vector<std::string> words;
    const std::string text = line ? line : "";
    size_t position = text.find_first_not_of(kSeparators);
    while (position != std::string::npos) {
        const size_t end = text.find_first_of(kSeparators, position);
        words.push_back(text.substr(position, end - position));
        position = end == std::string::npos ? end : text.find_first_not_of(kSeparators, end);
    }
    if (words.empty())
        return;
    const std::string command = words.front();
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    const CommandRow* row = FindRow(command);
    // A line that cannot be carried out is told and passed over; the rest of the control file
    // runs, and the exit code tells the caller.
    if (arguments.size() > static_cast<size_t>(kControlMaxArguments)) {
        WriteRunOutput("Maximum number of arguments exceeded!\n");
        NoteStandAloneFailure(kExitControlLineFailed, nullptr);
        return;
    }
    if (row == nullptr) {
        std::fprintf(stderr, "Unknown Command: %s\n", command.c_str());
        ssDebugPrintf("Unknown Command: %s", command.c_str());
        NoteStandAloneFailure(kExitControlLineFailed, nullptr);
        return;
    }
    switch (row->action) {
    case Action::Dump:
        Dump(arguments);
        break;
    case Action::Exit:
        ended_ = 1;
        break;
    case Action::Comment:
    case Action::Transforms:
        break;
    case Action::Help:
        WriteRunOutput(kHelpText);
        break;
    case Action::LoadMacro:
    case Action::UnloadMacro: {
        const bool load = row->action == Action::LoadMacro;
        if (arguments.empty()) {
            ControlError(load ? "Usage: LoadMacro macrofile" : "Usage: UnloadMacro macrofile");
            break;
        }
        const std::string path = JoinedPath(Server().macrosFolder.c_str(), arguments[0].c_str());
        if (!load) {
            if (!UnloadMacro(scene, path.c_str()))
                ControlError(
                    ("Unable to unload macro " + path + ": " + NotLoadedReason(path)).c_str());
        } else if (!LoadMacro(scene, path.c_str())) {
            NoteStandAloneFailure(kExitControlLineFailed, nullptr);
        }
        break;
    }
    case Action::NextFrame:
        // A data set whose last frame is shown first takes in the frames its model published
        // since, so that the step goes round to the first frame only when there is none.
        SyncDataFilesForStep();
        ModelSyncCheck(ModelSyncForward);
        if (TimeLine_c* timeLine = scene.Model().timeLine)
            timeLine->Step(0, 1);
        break;
    case Action::Print:
        Print(arguments);
        break;
    }
}

void ControlFile::Close() {
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    path_.clear();
    lineNumber_ = 0;
    ended_ = 0;
}
