// The folder an output is written into beside its place: named after the output, within the
// longest name the folder takes, and gone with what it holds when the output is done.
#include "output_staging.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every output name up to the longest a folder takes (a long name's copy is cut to fit),
// including one whose cut falls inside a character of two bytes.
TEST(OutputStaging, EveryNameTheFolderTakesGetsAFolderBesideIt) {
    quor_test::ScratchDir scratch;
    const long longest = pathconf(scratch.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    const std::string accented = "\xc3\xa9"; // e acute, two bytes
    struct Case {
        std::string name;
        std::string copied; // the part of the name in the folder's name
    };
    const size_t room = static_cast<size_t>(longest) - 15;
    const std::string filled(room, 'n');
    const Case cases[] = {
        {"out.TLX", "out.TLX"},
        {filled, filled},
        {filled + "x", filled},
        {std::string(longest - 4, 'n') + ".TLX", filled},
        {std::string(longest, 'n'), filled},
        // The character across the cut is left out whole.
        {std::string(room - 1, 'n') + accented + "x.TLX", std::string(room - 1, 'n')},
        {std::string(room - 2, 'n') + accented + "x.TLX", std::string(room - 2, 'n') + accented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name of " + std::to_string(c.name.size()) + " bytes");
        EXPECT_EQ(StagingNamePart(scratch.path(), c.name), c.copied);
        // The output's own file fits; so does the folder made for it.
        std::ofstream(scratch.file(c.name)) << "older";
        ASSERT_TRUE(fs::exists(scratch.file(c.name)));
        fs::path folder;
        {
            OutputStaging staging(scratch.path(), c.name);
            ASSERT_TRUE(staging.Made()) << staging.Error();
            folder = staging.Folder();
            const std::string made = folder.filename().string();
            EXPECT_EQ(folder.parent_path(), scratch.path());
            EXPECT_LE(made.size(), static_cast<size_t>(longest));
            EXPECT_EQ(made.rfind("." + c.copied + ".", 0), 0u) << made;
            EXPECT_EQ(made.size(), c.copied.size() + 15) << made;
            EXPECT_TRUE(made.ends_with(".saving")) << made;
            EXPECT_TRUE(fs::is_directory(folder));
            std::ofstream(folder / c.name) << "new";
        }
        // Gone with what it held; the older file is untouched.
        EXPECT_FALSE(fs::exists(folder));
        std::ifstream older(scratch.file(c.name));
        std::string text;
        std::getline(older, text);
        EXPECT_EQ(text, "older");
        fs::remove(scratch.file(c.name));
    }
}

} // namespace
