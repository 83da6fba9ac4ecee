// The folder of a user's own files: chosen from XDG_DATA_HOME, else HOME, named after the
// product variant; the user's file read before the root's; its folders made for the user alone.

#include "platform/product_variants.h"
#include "platform/user_data_folder.h"

#include "testing/test_support.h"

#include "file_replacement_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using quor_test::ScopedVariable;

// Each case sets both variables and compares the folder. A relative path counts as no path: "data"
// falls through to HOME, and HOME set to "me" gives no folder at all.
TEST(UserDataFolder, FollowsXdgDataHomeElseHome) {
    const struct Case {
        const char* name;
        // A null pointer stands for an unset variable and "" for one set to nothing; both must
        // lead to the same folder.
        const char* dataHome;
        const char* home;
        // An empty string here means that neither variable gives a usable folder.
        const char* folder;
    } cases[] = {
        {"XDG_DATA_HOME set", "/data/me", "/home/me", "/data/me/quor"},
        {"XDG_DATA_HOME unset", nullptr, "/home/me", "/home/me/.local/share/quor"},
        {"XDG_DATA_HOME empty", "", "/home/me", "/home/me/.local/share/quor"},
        {"XDG_DATA_HOME relative", "data", "/home/me", "/home/me/.local/share/quor"},
        {"XDG_DATA_HOME only", "/data/me", nullptr, "/data/me/quor"},
        {"neither", nullptr, nullptr, ""},
        {"HOME empty", nullptr, "", ""},
        {"HOME relative", nullptr, "me", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVariable data("XDG_DATA_HOME", c.dataHome);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(platform::UserDataFolder("quor"), c.folder);
    }
}

TEST(UserDataFolder, EachVariantHasItsOwnLowerCaseName) {
    ScopedVariable data("XDG_DATA_HOME", "/data/me");
    const char* const expected[] = {"quor", "zel", "rasko", "morex3d"};
    // The bound must match the entries of expected: a further variant needs a name there and a
    // higher limit here.
    for (int variant = 0; variant <= 3; ++variant) {
        SCOPED_TRACE(variant);
        EXPECT_STREQ(platform::UserDataName(variant), expected[variant]);
        EXPECT_EQ(platform::UserDataFolder(platform::UserDataName(variant)),
                  std::string("/data/me/") + expected[variant]);
    }
    // -1 and 4 lie just outside the range 0 to 3, and both fall back to the name of variant 0.
    EXPECT_STREQ(platform::UserDataName(-1), "quor");
    EXPECT_STREQ(platform::UserDataName(4), "quor");
}

TEST(UserDataFolder, TheUsersFileIsReadWhereItExistsElseTheRoots) {
    quor_test::ScratchDir scratch;
    const std::string user = scratch.file("user/default.mcl");
    const std::string shared = scratch.file("root/default.mcl");
    fs::create_directories(scratch.path() / "root");
    std::ofstream(shared) << "the root's";
    // No user's file yet, and no folder for one: the root's.
    EXPECT_EQ(platform::UserFileOrShared(user, shared), shared);
    // An empty user path names no file, so the root's is chosen.
    EXPECT_EQ(platform::UserFileOrShared("", shared), shared);
    fs::create_directories(scratch.path() / "user");
    // The folder alone is not enough: the choice turns on the file itself.
    EXPECT_EQ(platform::UserFileOrShared(user, shared), shared);
    // Once the user has one, the user's, also when the root has none.
    std::ofstream(user) << "the user's";
    EXPECT_EQ(platform::UserFileOrShared(user, shared), user);
    fs::remove(shared);
    EXPECT_EQ(platform::UserFileOrShared(user, shared), user);
}

TEST(UserDataFolder, MissingFoldersAreMadeForTheUserAloneAndOthersKeepTheirModes) {
    quor_test::ScratchDir scratch;
    // The mask is the whole process's, so it is put back below. Under 022 a folder made with mode
    // 0777 would come out as 0755, so the 0700 expected below cannot come from the mask.
    const mode_t mask = ::umask(022);
    const fs::path home = scratch.path() / "home";
    fs::create_directories(home / ".local");
    ::chmod((home / ".local").c_str(), 0755);
    const fs::path folder = home / ".local" / "share" / "quor" / "macros";
    // A marker text, to show that success leaves the caller's string alone.
    std::string error = "untouched";
    EXPECT_TRUE(platform::MakeUserFolder(folder.string(), &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Mode(home / ".local"), 0755u);
    for (const fs::path& made :
         {home / ".local" / "share", home / ".local" / "share" / "quor", folder})
        EXPECT_EQ(Mode(made), 0700u) << made;
    // Again, with everything there: nothing changes.
    ::chmod(folder.c_str(), 0750);
    // Mode 0750 differs from the 0700 of a new folder, so resetting an existing one would show.
    // The trailing slash must not matter either.
    EXPECT_TRUE(platform::MakeUserFolder(folder.string() + "/", &error));
    EXPECT_EQ(Mode(folder), 0750u);
    ::umask(mask);

    // A file in the way.
    std::ofstream(scratch.file("plain")) << "a file";
    // A regular file stands where a parent folder is needed, so the call fails and passes on the
    // system's text for that error.
    EXPECT_FALSE(platform::MakeUserFolder(scratch.file("plain/quor"), &error));
    EXPECT_EQ(error, "Not a directory");
}

TEST(UserDataFolder, AFolderTheUserMayNotWriteIntoGivesTheSystemsReason) {
    // Root is not held back by permission bits, so the refusal can only be seen as an ordinary
    // user.
    quor_test::UnprivilegedUser user;
    quor_test::ScratchDir scratch;
    const fs::path home = scratch.path() / "home";
    fs::create_directories(home);
    user.Give(scratch.path());
    ::chmod(home.c_str(), 0555);
    // The flag and the error text come back joined in one string, so a single comparison checks
    // both.
    const std::optional<std::string> outcome = user.Run([&] {
        std::string error;
        const bool made = platform::MakeUserFolder((home / ".local/share/quor").string(), &error);
        return (made ? "made: " : "refused: ") + error;
    });
    // Stops the test here, since the next line dereferences the outcome.
    ASSERT_TRUE(outcome) << "the test could not run as another user";
    EXPECT_EQ(*outcome, "refused: Permission denied");
    // The topmost missing folder is already refused, so nothing is left half made.
    EXPECT_FALSE(fs::exists(home / ".local"));
}

} // namespace
