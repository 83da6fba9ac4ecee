#pragma once

// Programs a benchmark starts and waits for (peers, fresh runs of itself,
// makers of its input), and the processor time it measures them in.

#include <string>
#include <vector>

#include <sched.h>

namespace bench {

// How a program is started: where its standard output goes, the folder it runs in (this
// process's when empty), the cores it may run on (this process's when null), and whether its
// error stream is kept (else thrown away).
struct ProgramStart {
    std::string output = "/dev/null";
    std::string folder;
    const cpu_set_t* cores = nullptr;
    bool keepErrors = false;
};

// How it ended: its exit code, or -1 when it could not run or did not exit; and the most memory
// it held, in KiB.
struct ProgramEnd {
    int status = -1;
    long peakKilobytes = 0;
};

// Runs a program (looked up on PATH when it has no folder) from an argument array, without a
// shell, and waits for it. It runs in a process group of its own, which an interrupt, a
// termination request, a hang-up or a quit request that ends the benchmark ends too (with
// whatever the program started itself) before the benchmark's own cleanup runs.
ProgramEnd RunProgram(const std::vector<std::string>& words, const ProgramStart& start);

// The same with its standard output into `output` and its errors thrown away; its exit code.
inline int RunProgram(const std::vector<std::string>& words, const char* output = "/dev/null") {
    ProgramStart start;
    start.output = output;
    return RunProgram(words, start).status;
}

// Processor seconds this process has used.
double ProcessSeconds();

} // namespace bench
