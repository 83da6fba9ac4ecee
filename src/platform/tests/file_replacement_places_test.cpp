// Saves into places that keep what is put in them: a file that no writer may change (immutable or
// append-only) is refused before anything is made, a folder that only takes new names and a file
// that is a mount point are written without a temporary name beside them, and a temporary name is
// removed from the folder it was made in, also where that folder was renamed meanwhile. Flags and
// mounts are set by the system's own tools (chattr, mount) on a small ext4 of the test's own,
// which only root may make.
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool RunTool(const std::string& command, const std::string& path) {
    return quor_test::runCommand(command + " " + quor_test::ShellQuoted(path) + " 2>/dev/null")
               .status == 0;
}

// The names in the temporary folder that a save of a file named `name` would gather in.
std::vector<std::string> GatheredFor(const std::string& name) {
    const char* folder = std::getenv("TMPDIR");
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder && *folder ? folder : "/tmp")) {
        const std::string entryName = entry.path().filename().string();
        if (entryName.rfind("." + name + ".", 0) == 0)
            found.push_back(entryName);
    }
    return found;
}

// A small ext4 where flags can be set, or none (the test skips) where it cannot be made.
std::unique_ptr<quor_test::SmallFileSystem> FlaggableFileSystem() {
    if (::geteuid() != 0)
        return nullptr;
    auto small =
        std::make_unique<quor_test::SmallFileSystem>(16 << 20, quor_test::FileSystemKind::Ext4);
    return small->Mounted() ? std::move(small) : nullptr;
}

// An immutable file and an append-only one refuse every writer, root too: the save is refused
// with the words for a read-only file before anything is made, and the file stays as it was.
TEST(FileReplacementPlaces, AFileNoWriterMayChangeIsRefusedBeforeAnythingIsMade) {
    const std::unique_ptr<quor_test::SmallFileSystem> small = FlaggableFileSystem();
    if (!small)
        GTEST_SKIP() << "flags are set on a small ext4, which only root may mount";
    for (const char* flag : {"+i", "+a"}) {
        SCOPED_TRACE(flag);
        const std::string target = small->file("frozen-picture.gif");
        WriteAll(target, "old picture");
        ASSERT_TRUE(RunTool(std::string("chattr ") + flag, target));
        platform::FileReplacement replacement(target);
        const bool open = replacement.IsOpen();
        const std::string error = replacement.Error();
        const bool committed = replacement.Commit();
        ASSERT_TRUE(RunTool("chattr -i -a", target));
        EXPECT_FALSE(open);
        EXPECT_EQ(error, platform::FileReplacement::kReadOnly);
        EXPECT_FALSE(committed);
        EXPECT_EQ(ReadAll(target), "old picture");
        EXPECT_TRUE(OtherEntries(small->path(), {"frozen-picture.gif", "lost+found"}).empty());
        EXPECT_TRUE(GatheredFor("frozen-picture.gif").empty());
        fs::remove(target);
    }
}

// A folder that only takes new names (append-only) keeps every name made in it: an old file is
// written in place, a new one is made once its content is whole, with the rights any new file
// there gets, and no temporary name is left there.
TEST(FileReplacementPlaces, AFolderThatOnlyTakesNewNamesKeepsNoTemporaryName) {
    const std::unique_ptr<quor_test::SmallFileSystem> small = FlaggableFileSystem();
    if (!small)
        GTEST_SKIP() << "flags are set on a small ext4, which only root may mount";
    const fs::path folder = small->path() / "log";
    fs::create_directory(folder);
    const std::string kept = (folder / "kept-list.mcl").string();
    WriteAll(kept, "the old list, longer than the new one");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    const ino_t inode = Inode(kept);
    ASSERT_TRUE(RunTool("touch", (folder / "touched").string()));
    ASSERT_TRUE(RunTool("chattr +a", folder.string()));

    std::string keptError;
    std::string madeError;
    const bool keptSaved = platform::ReplaceFileContents(kept, "new list", &keptError);
    const std::string made = (folder / "made-list.mcl").string();
    const bool madeSaved = platform::ReplaceFileContents(made, "made list", &madeError);
    const std::vector<std::string> others =
        OtherEntries(folder, {"kept-list.mcl", "made-list.mcl", "touched"});
    ASSERT_TRUE(RunTool("chattr -a", folder.string()));

    EXPECT_TRUE(keptSaved) << keptError;
    EXPECT_EQ(ReadAll(kept), "new list");
    EXPECT_EQ(Inode(kept), inode) << "written in place";
    EXPECT_EQ(Mode(kept), 0640u);
    EXPECT_TRUE(madeSaved) << madeError;
    EXPECT_EQ(ReadAll(made), "made list");
    EXPECT_EQ(Mode(made), Mode((folder / "touched").string()));
    EXPECT_TRUE(others.empty()) << others.front();
    EXPECT_TRUE(GatheredFor("kept-list.mcl").empty());
    EXPECT_TRUE(GatheredFor("made-list.mcl").empty());
}

// A file that is a mount point (another file bound onto its name) cannot be renamed over: it is
// written in place, so that the file bound there gets the content.
TEST(FileReplacementPlaces, AFileThatIsAMountPointIsWrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file is bound onto another's name by root";
    quor_test::ScratchDir scratch;
    const std::string bound = scratch.file("bound-scene.cfg");
    const std::string source = scratch.file("source.cfg");
    WriteAll(bound, "the name's own file");
    WriteAll(source, "the old scene");
    ASSERT_EQ(::mount(source.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0);

    std::string error;
    const bool saved = platform::ReplaceFileContents(bound, "the new scene", &error);
    const std::string seen = ReadAll(bound);
    ::umount2(bound.c_str(), MNT_DETACH);
    EXPECT_TRUE(saved) << error;
    EXPECT_EQ(seen, "the new scene");
    EXPECT_EQ(ReadAll(source), "the new scene");
    EXPECT_EQ(ReadAll(bound), "the name's own file");
    EXPECT_TRUE(OtherEntries(scratch.path(), {"bound-scene.cfg", "source.cfg"}).empty());
}

// An abandoned save removes its temporary file from the folder it was made in, also where the
// user moved that folder meanwhile.
TEST(FileReplacementPlaces, ATemporaryFileGoesFromAFolderMovedMeanwhile) {
    const MovedProject project;
    {
        platform::FileReplacement replacement(project.picture());
        ASSERT_TRUE(replacement.IsOpen()) << replacement.Error();
        ASSERT_TRUE(replacement.Write("half a picture"));
        ASSERT_EQ(std::fflush(replacement.Stream()), 0);
        project.Move();
    }
    EXPECT_EQ(ReadAll(project.moved()), "old picture");
    EXPECT_TRUE(OtherEntries(project.after, {"pic.gif"}).empty());
}

} // namespace
