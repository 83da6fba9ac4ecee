#include <gtest/gtest.h>

#include "ssclib/path_forms.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/test_support.h"

namespace {

TEST(PathForms, HostPathTurnsBackslashesIntoSlashes) {
    EXPECT_EQ(HostPath("macros\\demo.mac"), "macros/demo.mac");
    EXPECT_EQ(HostPath(".\\data\\run 1\\"), "./data/run 1/");
    EXPECT_EQ(HostPath("/tmp/a.gif"), "/tmp/a.gif");
    EXPECT_EQ(HostPath(nullptr), "");
}

TEST(PathForms, StoredPathTurnsSlashesIntoBackslashes) {
    EXPECT_EQ(StoredPath("/tmp/run 1/data.nc"), "\\tmp\\run 1\\data.nc");
    EXPECT_EQ(StoredPath("C:\\scenes/a/"), "C:\\scenes\\a\\");
    EXPECT_EQ(StoredPath(""), "");
    // The two forms are each other's inverse on a path with one kind of separator.
    EXPECT_EQ(HostPath(StoredPath("/data/a.nc").c_str()), "/data/a.nc");
}

TEST(PathForms, EitherSeparatorSeparatesFolders) {
    const struct {
        char c;
        bool separator;
    } cases[] = {{'/', true},  {'\\', true}, {':', false},
                 {'.', false}, {'a', false}, {'\0', false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsPathSeparator(c.c), c.separator) << static_cast<int>(c.c);
}

// A program's name is its file's name after the last separator of either form, less a trailing
// ".exe" in any case; every other dot stays, so that a differently built program keeps a name
// (and a log) of its own.
TEST(PathForms, AProgramsNameIsItsFileNameLessATrailingExe) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/opt/quor/bin/quorWIN", "quorWIN"},
        {"C:\\quor\\bin\\zelWIN.exe", "zelWIN"},
        {"C:\\quor\\bin\\ZEL.EXE", "ZEL"},
        {"/opt/quor/bin/quor3D.Exe", "quor3D"},
        {"quorWIN", "quorWIN"},
        {"./RASKO", "RASKO"},
        {"/x/quor3D.debug", "quor3D.debug"},
        {"/x/morex3D.bin", "morex3D.bin"},
        {"/x/zel.exe.bak", "zel.exe.bak"},
        {"/x/a.exe.exe", "a.exe"},
        {"/x/.exe", ".exe"},
        {"/x/.hidden", ".hidden"},
        {"/x/quo", "quo"},
        {"/x/folder.d/quorWIN", "quorWIN"},
        {"/x/", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramNameOf(c.path), c.name) << (c.path != nullptr ? c.path : "(null)");
}

// A path that is not there as written finds the entry whose names differ only in letter case,
// folders and file alike; a path that is there, or that nothing matches, stays as written; of
// several entries that match the last name, the first that the caller accepts is taken.
TEST(PathForms, APathInOtherCaseFindsTheEntryThatDiffersOnlyInCase) {
    quor_test::ScratchDir dir;
    const std::string top = dir.path().string();
    std::filesystem::create_directories(top + "/Data");
    std::ofstream(top + "/Data/SAMPLE.TLX") << "header";
    std::ofstream(top + "/Data/Plain.txt") << "plain";
    const struct {
        std::string given;
        std::string found;
    } cases[] = {
        {top + "/data/Sample.TLX", top + "/Data/SAMPLE.TLX"},
        {top + "/Data/sample.tlx", top + "/Data/SAMPLE.TLX"},
        {top + "/DATA/", top + "/Data/"},
        {top + "/Data/Plain.txt", top + "/Data/Plain.txt"},
        {top + "/Data/Gone.txt", top + "/Data/Gone.txt"},
        {top + "/Gone/Sample.TLX", top + "/Gone/Sample.TLX"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathInOtherCase(c.given), c.found) << c.given;

    std::ofstream(top + "/Data/sample.tlx") << "other";
    const auto holds = [](const std::string& bytes) {
        return [bytes](const std::string& path) {
            std::string text;
            std::getline(std::ifstream(path), text);
            return text == bytes;
        };
    };
    for (const char* bytes : {"header", "other"})
        EXPECT_EQ(std::string(
                      std::filesystem::path(PathInOtherCase(top + "/Data/Sample.Tlx", holds(bytes)))
                          .filename()),
                  std::string(bytes) == "header" ? "SAMPLE.TLX" : "sample.tlx");
    EXPECT_EQ(PathInOtherCase(top + "/data/Sample.Tlx", holds("neither")),
              top + "/data/Sample.Tlx");
}

} // namespace
