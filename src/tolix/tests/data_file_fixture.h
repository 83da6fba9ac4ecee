#pragma once

// Shared set-up of the data-file tests: a scratch folder, the test scheme
// kind, readers of the error stack, and the outside readers ncdump and
// Python's netCDF4.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "error_text.h"
#include "test_scheme_kind.h"
#include "testing/test_support.h"
#include "tolix/data_set.h"
#include "tolix/error_stack.h"

// A file's whole contents.
inline std::string fileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the operating system's lock on a lock file (made when missing) through a descriptor of
// its own, as the process holding a lock file does while it runs: the data sets find it held by
// a process that runs (this one), until the holder is destroyed or lets go.
struct LiveLockHolder {
    explicit LiveLockHolder(const std::string& file)
        : fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    }
    ~LiveLockHolder() { LetGo(); }
    LiveLockHolder(const LiveLockHolder&) = delete;
    LiveLockHolder& operator=(const LiveLockHolder&) = delete;
    // The holder ends: the lock file stays, with no process holding it.
    void LetGo() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd;
    bool held = false;
};

struct DataFileFixture : testing::Test {
    quor_test::ScratchDir dir;

    DataFileFixture() {
        useTestSchemeKinds();
        ncopts = 0; // as a data set runs netCDF: quiet, and never ending the process
    }

    std::string path(const std::string& name) const { return dir.file(name); }

    static std::string latestMessage(const TXErr& err) { return tolix_test::latestMessage(err); }
    static int latestCode(const TXErr& err) {
        int code = -1;
        err.GetErr(nullptr, nullptr, &code, nullptr, -1);
        return code;
    }

    // Makes the file (empty where it is new) and dates it the seconds back: a lock file that
    // old is stale.
    static void ageFile(const std::string& file, int seconds) {
        std::ofstream(file).flush();
        const auto when =
            std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds);
        std::filesystem::last_write_time(file, when);
    }

    static std::string ncdumpHeader(const std::string& file) {
        return quor_test::runCommand("ncdump -h '" + file + "' 2>&1").output;
    }
    static std::string ncdumpVariable(const std::string& file, const std::string& variable) {
        return quor_test::runCommand("ncdump -v '" + variable + "' '" + file + "' 2>&1").output;
    }

    // Runs a Python script with Debian's interpreter; its standard output.
    std::string runPython(const std::string& script) const {
        const std::string file = path("check.py");
        std::ofstream(file) << script;
        const auto result = quor_test::runCommand(quor_test::python() + " '" + file + "' 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
};
