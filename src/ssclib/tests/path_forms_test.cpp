#include <gtest/gtest.h>

#include "ssclib/path_forms.h"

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

} // namespace
