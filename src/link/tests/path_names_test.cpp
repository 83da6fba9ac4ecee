/*
 * Checks how folder and file names are joined and split, for paths with drive letters and
 * backslashes as well as for paths with slashes. Tables of inputs and wanted results cover null,
 * empty and blank texts, and long texts probe the limits. PathJoin holds at most 512 characters
 * and falls back to less when a result would be longer, while JoinedPath has no such limit.
 * PathSplit writes into the caller's buffers and cuts each part to the size given.
 */
#include "link/path_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(PathJoin, JoinsWithTheFoldersSeparatorUnlessTheNameStandsAlone) {
    struct Case {
        const char* dir;
        const char* name;
        const char* want;
    };
    // A name that starts with a separator or has a colon as its second or third character is taken
    // alone. A null name gives the empty text, but an empty one gives the folder with its
    // separator. A backslash somewhere in the folder does not decide the separator: "/home/a\b"
    // still joins with '/'.
    const Case cases[] = {
        {"C:\\scenes", "view.cfg", "C:\\scenes\\view.cfg"},
        {"C:\\scenes", "D:\\other\\view.cfg", "D:\\other\\view.cfg"},
        {"C:\\scenes", "\\\\server\\view.cfg", "\\\\server\\view.cfg"},
        {"C:\\scenes", "\\view.cfg", "\\view.cfg"},
        {"/home/user", "/tmp/view.cfg", "/tmp/view.cfg"},
        {"C:\\scenes", "ab:c", "ab:c"}, // colon as third character
        {"C:\\scenes", "a:", "a:"},
        {nullptr, "   view.cfg", "view.cfg"},
        {"", "view.cfg", "view.cfg"},
        {"   ", "view.cfg", "view.cfg"},
        {"C:\\scenes  ", "  view.cfg", "C:\\scenes\\view.cfg"},
        {"C:\\scenes", nullptr, ""},
        {"C:\\scenes", "", "C:\\scenes\\"},
        // The host's folders join with '/'.
        {"/home/user", "view.cfg", "/home/user/view.cfg"},
        {"/path/miss", "Sample.TLX", "/path/miss/Sample.TLX"},
        {"macros", "wind.mac", "macros/wind.mac"},
        {"/home/a\\b", "view.cfg", "/home/a\\b/view.cfg"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PathJoin(c.dir, c.name), c.want)
            << (c.dir ? c.dir : "(none)") << " + " << (c.name ? c.name : "(none)");
}

TEST(PathJoin, LongTextsStayWithinTheResult) {
    const std::string dir(300, 'd');
    const std::string name(211, 'n');
    // 300 + 1 + 211 = 512 characters fit.
    EXPECT_EQ(std::string(PathJoin(dir.c_str(), name.c_str())), dir + "/" + name);
    // One more gives the name alone.
    const std::string longer = name + "x";
    // 300 + 1 + 212 = 513 characters, one over the limit. The folder is dropped whole; neither
    // part is cut, since a cut path could name another file.
    EXPECT_EQ(std::string(PathJoin(dir.c_str(), longer.c_str())), longer);
    // Trailing blanks of the folder neither count nor appear.
    const std::string padded = dir + std::string(400, ' ');
    EXPECT_EQ(std::string(PathJoin(padded.c_str(), name.c_str())), dir + "/" + name);
    // A name of 512 characters is kept, one of 513 gives the empty text.
    const std::string full(512, 'f');
    EXPECT_EQ(std::string(PathJoin(nullptr, full.c_str())), full);
    EXPECT_STREQ(PathJoin("dir", (full + "f").c_str()), "");
    // Joined at any length, the folder stays.
    EXPECT_EQ(JoinedPath(dir.c_str(), (full + "f").c_str()), dir + "/" + full + "f");
    // Blanks are trimmed here as in PathJoin: 400 behind the folder and two before the name, which
    // leaves 300 + 1 + 212 characters.
    EXPECT_EQ(JoinedPath(padded.c_str(), ("  " + longer).c_str()), dir + "/" + longer);
}

// The separator itself goes to neither part, except at the root, where "/a.tlx" keeps "/" as its
// folder. A colon splits too, so "C:a.tlx" gives "C". With both kinds present the last backslash
// wins over a slash.
TEST(PathSplit, SplitsAtTheLastSeparator) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\data\\runs\\a.tlx", "C:\\data\\runs", "a.tlx"},
        {"\\a.tlx", "\\", "a.tlx"},
        {"a.tlx", "", "a.tlx"},
        {"C:a.tlx", "C", "a.tlx"},
        {"/home/user/a.tlx", "/home/user", "a.tlx"},
        {"/a.tlx", "/", "a.tlx"},
        {"dir/sub\\a.tlx", "dir/sub", "a.tlx"}, // a backslash goes before any slash
        {"C:\\data\\", "C:\\data", ""},
        {"", "", ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        // The old text shows whether a part that is empty is really written: "a.tlx" has to turn
        // the folder's "junk" into "".
        char dir[64] = "junk";
        char name[64] = "junk";
        PathSplit(c.path, dir, sizeof dir, name, sizeof name);
        EXPECT_STREQ(dir, c.dir) << (c.path ? c.path : "(none)");
        EXPECT_STREQ(name, c.name) << (c.path ? c.path : "(none)");
    }
}

TEST(PathSplit, PartsAreCutToTheirBuffers) {
    // Larger arrays than the sizes given, so that a write past a size shows.
    char dir[16];
    char name[16];
    std::memset(dir, 'G', sizeof dir);
    std::memset(name, 'G', sizeof name);
    // The sizes include the closing NUL: 8 bytes hold the seven characters "C:\a-lo", and 4 bytes
    // hold "fil". The bytes at index 8 and 4 must therefore keep their 'G'.
    PathSplit("C:\\a-long-folder\\filename.cfg", dir, 8, name, 4);
    EXPECT_STREQ(dir, "C:\\a-lo");
    EXPECT_STREQ(name, "fil");
    EXPECT_EQ(dir[8], 'G');
    EXPECT_EQ(name[4], 'G');
    // A caller that wants only the name passes a null folder buffer with size 0.
    PathSplit("x\\y", nullptr, 0, name, sizeof name);
    EXPECT_STREQ(name, "y");
}

} // namespace
