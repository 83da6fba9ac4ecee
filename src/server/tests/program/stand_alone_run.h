#pragma once

// Stand-alone runs of the real quorWIN for the tests of what it writes: a folder with a scene that
// has nothing in it, a control file of the test's lines, and what the run printed and ended with.

#include "testing/test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace stand_alone_run {

inline std::string Quote(const std::string& text) {
    return quor_test::ShellQuoted(text);
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

struct ServerRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Where a run's standard output goes.
struct Output {
    // A file (by default run.out in the folder), or, when empty and `piped`, a pipe to the test.
    std::string file;
    bool piped = false;
    // Added at the end of the file, as the shell's `>>` does.
    bool appended = false;
};

// A folder a run works in: its configuration (a scene with nothing in it), its control file,
// its log and what it prints.
class RunFolder {
public:
    RunFolder() {
        std::string config = "{Quor_Config}";
        config.resize(32, '\0');
        std::string version = "{1.1}";
        version.resize(10, '\0');
        std::ofstream(folder_.file("empty.cfg"), std::ios::binary) << config << version;
        // Other users may look in: a run as another user works here.
        std::filesystem::permissions(folder_.path(), std::filesystem::perms(0755));
    }

    const std::filesystem::path& path() const { return folder_.path(); }
    std::string file(const std::string& name) const { return folder_.file(name); }

    // Runs the control file's lines; `user` goes before the program (a user to run as).
    ServerRun Run(const std::string& lines, const std::string& user = "", const Output& output = {},
                  const std::string& size = "160x120") const {
        ServerRun run;
        const quor_test::CommandResult result =
            quor_test::runCommand(Command(lines, user, output, size));
        run.status = result.status;
        if (output.piped)
            run.out = result.output;
        Collect(run, output);
        return run;
    }

    // Writes the control file's lines and gives the shell's command line that runs them, as
    // `Run` does.
    std::string Command(const std::string& lines, const std::string& user = "",
                        const Output& output = {}, const std::string& size = "160x120") const {
        std::ofstream(file("run.ctl")) << lines;
        return "cd " + Quote(path().string()) + " && " + user +
               " env -u QUOR_PATH -u QUOR_INPUT_PATH -u QUOR_OUTPUT_PATH -u QUOR3D_DEBUG_PAUSE"
               " LP_NUM_THREADS=2 LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}"
               "print_suppressions=0\" " +
               Quote(QUORWIN_PROGRAM) + " -config empty.cfg -control run.ctl -winsize " + size +
               (output.piped ? ""
                             : (output.appended ? " >> " : " > ") + Quote(OutputFile(output))) +
               " 2> " + Quote(file("run.err"));
    }

    // Reads what a run of `Command` printed into its files.
    void Collect(ServerRun& run, const Output& output = {}) const {
        if (!output.piped && std::filesystem::is_regular_file(OutputFile(output)))
            run.out = ReadFile(OutputFile(output));
        run.err = ReadFile(file("run.err"));
    }

private:
    std::string OutputFile(const Output& output) const {
        return output.file.empty() ? file("run.out") : output.file;
    }

    quor_test::ScratchDir folder_;
};

// The picture's size as Pillow reads it, after reading all of it; empty when it cannot.
inline std::string PictureSize(const std::string& path) {
    const auto read =
        quor_test::runCommand(quor_test::python() +
                              " -c 'import sys\nfrom PIL import Image\n"
                              "i = Image.open(sys.argv[1])\ni.load()\nprint(i.size)' " +
                              Quote(path) + " 2>&1");
    return read.status == 0 ? read.output : "unreadable: " + read.output;
}

inline std::string Describe(const ServerRun& run) {
    return "exit " + std::to_string(run.status) + "\n--- stdout\n" + run.out + "\n--- stderr\n" +
           run.err;
}

} // namespace stand_alone_run
