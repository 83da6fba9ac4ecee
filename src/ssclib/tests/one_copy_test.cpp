// A program that links the utilities and the data library (which carries them) has one copy of
// the utilities: state that one side sets, the other sees.
#include "ssclib/debug_log.h"
#include "testing/test_support.h"
#include "tolix/error_stack.h"
#include "tolix/tolixc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The debug channel the program opens is the one the data library echoes its errors into; a
// second copy of the utilities would have a channel of its own, closed, which opens on the
// shared "DEBUG.OUT" of the working folder.
TEST(UtilitiesOneCopy, TheDataLibraryWritesIntoTheDebugChannelTheProgramOpened) {
    quor_test::ScratchDir scratch;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    const std::string log = scratch.file("program.log");
    ssDebugWriteTo(log.c_str());
    mSetErr(1);
    TXErr errors;
    errors.AddErr("raised in the data library", "probe.cpp", 7, TXGeneralError, 0);
    mSetErr(0);
    ssDebugClose();
    std::filesystem::current_path(previous);

    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("raised in the data library"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("DEBUG.OUT")))
        << ReadFile(scratch.file("DEBUG.OUT"));
}

} // namespace
