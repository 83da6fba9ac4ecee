#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder other than the ones given.
std::vector<std::string> OtherEntries(const fs::path& folder, std::vector<std::string> known) {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

TEST(FileReplacement, ReplacesTheFileWholeAndLeavesNothingBeside) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("scene.cfg");
    WriteAll(target, "old");
    std::string error;
    ASSERT_TRUE(platform::ReplaceFileContents(target, "new contents", &error)) << error;
    EXPECT_EQ(ReadAll(target), "new contents");
    EXPECT_TRUE(OtherEntries(folder.path(), {"scene.cfg"}).empty());

    // A new file is made where none was.
    ASSERT_TRUE(platform::ReplaceFileContents(folder.file("fresh.cfg"), "x", &error)) << error;
    EXPECT_EQ(ReadAll(folder.file("fresh.cfg")), "x");
}

TEST(FileReplacement, KeepsTheModeAndWritesThroughASymbolicLink) {
    quor_test::ScratchDir folder;
    fs::create_directory(folder.path() / "real");
    const std::string real = folder.file("real/colours.clr");
    WriteAll(real, "old");
    ::chmod(real.c_str(), 0600);
    const std::string link = folder.file("colours.clr");
    fs::create_symlink("real/colours.clr", link);

    ASSERT_TRUE(platform::ReplaceFileContents(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a plain file";
    EXPECT_EQ(ReadAll(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(OtherEntries(folder.path() / "real", {"colours.clr"}).empty());
}

TEST(FileReplacement, NeverTakesTheNameOfAnExistingFile) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("list.mcl");
    WriteAll(target, "old");
    // Files whose names a careless writer might have chosen for its temporary.
    for (const char* name : {"list.mcl.saving", "list.mcl.new", "list.mcl.tmp", ".list.mcl"})
        WriteAll(folder.file(name), name);

    platform::FileReplacement replacement(target);
    ASSERT_TRUE(replacement.IsOpen()) << replacement.Error();
    ASSERT_TRUE(replacement.Write("new"));
    ASSERT_TRUE(replacement.Commit()) << replacement.Error();
    for (const char* name : {"list.mcl.saving", "list.mcl.new", "list.mcl.tmp", ".list.mcl"})
        EXPECT_EQ(ReadAll(folder.file(name)), name);
    EXPECT_EQ(ReadAll(target), "new");
}

TEST(FileReplacement, AnAbandonedReplacementLeavesTheOldFile) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("view.tfm");
    WriteAll(target, "old");
    {
        platform::FileReplacement replacement(target);
        ASSERT_TRUE(replacement.Write("half a fi"));
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_TRUE(OtherEntries(folder.path(), {"view.tfm"}).empty());
}

TEST(FileReplacement, AWriterByNameIsCommittedToo) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("derived.TLX");
    platform::FileReplacement replacement(target);
    ASSERT_TRUE(replacement.IsOpen());
    WriteAll(replacement.TemporaryPath(), "written by name");
    ASSERT_TRUE(replacement.Commit()) << replacement.Error();
    EXPECT_EQ(ReadAll(target), "written by name");
}

TEST(FileReplacement, AFullFolderKeepsTheOldFileAndSaysWhy) {
    quor_test::SmallFileSystem small;
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::string target = small.file("scene.cfg");
    const std::string old(10000, 'o');
    WriteAll(target, old);
    small.Fill();

    std::string error;
    EXPECT_FALSE(platform::ReplaceFileContents(target, std::string(20000, 'n'), &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_TRUE(OtherEntries(small.path(), {"scene.cfg", "filler"}).empty());
}

TEST(FileReplacement, AReadOnlyFolderKeepsTheOldFileAndSaysWhy) {
    quor_test::SmallFileSystem small;
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::string target = small.file("scene.cfg");
    WriteAll(target, "old");
    small.MakeReadOnly();

    platform::FileReplacement replacement(target);
    EXPECT_FALSE(replacement.IsOpen());
    EXPECT_EQ(replacement.Error(), "Read-only file system");
    EXPECT_FALSE(replacement.Commit());
    EXPECT_EQ(ReadAll(target), "old");
    small.MakeWritable();
}

TEST(FileReplacement, DevicesAreWrittenInPlaceAndFoldersRefused) {
    // Renaming a file over a device would take the device away from every program.
    std::string error;
    EXPECT_TRUE(platform::ReplaceFileContents("/dev/null", "picture", &error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(platform::ReplaceFileContents("/dev/full", "picture", &error));
        EXPECT_EQ(error, "No space left on device");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    for (const std::string& name : OtherEntries("/dev", {}))
        EXPECT_EQ(name.find(".saving"), std::string::npos) << name;

    quor_test::ScratchDir folder;
    fs::create_directory(folder.path() / "scene.cfg");
    platform::FileReplacement replacement(folder.file("scene.cfg"));
    EXPECT_FALSE(replacement.IsOpen());
    EXPECT_EQ(replacement.Error(), "Is a directory");
    EXPECT_TRUE(fs::is_directory(folder.path() / "scene.cfg"));
    EXPECT_TRUE(OtherEntries(folder.path(), {"scene.cfg"}).empty());
}

} // namespace
