// The macro list file: read and written whole, macro files found beside the list when moved,
// entries whose macro file is missing kept.

#include "data/macro_list_file.h"

#include "testing/test_support.h"
#include "text_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using data_test::ReadText;
using data_test::WriteText;

class MacroListFile : public ::testing::Test {
protected:
    std::string Macro(const std::string& name) {
        const std::string path = scratch.file(name);
        WriteText(path, "{Quor_Macro}\n");
        return path;
    }
    quor_test::ScratchDir scratch;
};

TEST_F(MacroListFile, RoundTrip) {
    MacroEntries entries;
    auto entry = std::make_unique<MacroEntry_c>();
    entry->name = "Plume view";
    entry->path = Macro("plume.mcr");
    entry->description = "The plume and its slice";
    entry->items = {{"Plume", 1}, {"    Plume::Isosurface", 1}, {"Terrain", 0}};
    entry->loaded = 1;
    entries.push_back(std::move(entry));
    const std::string list = scratch.file("default.mcl");
    ASSERT_EQ(WriteMacroList(list, entries), 1);
    EXPECT_EQ(ReadText(list), "{MACRO_LIST_FILE_1.0}\n%%Start Model%%\nPlume view\n" +
                                  scratch.file("plume.mcr") +
                                  "\nThe plume and its slice\n%%Object List%%\nPlume\n"
                                  "    Plume::Isosurface\n%%End Model%%\n");
    MacroEntries read;
    ASSERT_EQ(ReadMacroList(list, read), 1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->name, "Plume view");
    EXPECT_EQ(read[0]->loaded, 0);
    EXPECT_FALSE(read[0]->missing);
    ASSERT_EQ(read[0]->items.size(), 2u);
    EXPECT_EQ(read[0]->items[1].text, "    Plume::Isosurface");

    // An empty list is the header alone.
    ASSERT_EQ(WriteMacroList(list, {}), 1);
    EXPECT_EQ(ReadText(list), "{MACRO_LIST_FILE_1.0}\n");
}

TEST_F(MacroListFile, ForeignFilesAreRefused) {
    const char* bodies[] = {"{MACRO_LIST_FILE_1.0} \n", "%%Start Model%%\n", "", "\n"};
    for (const char* body : bodies) {
        const std::string list = scratch.file("other.mcl");
        WriteText(list, body);
        MacroEntries read;
        EXPECT_EQ(ReadMacroList(list, read), 0) << body;
        EXPECT_TRUE(read.empty());
    }
    MacroEntries read;
    EXPECT_EQ(ReadMacroList(scratch.file("absent.mcl"), read), 0);
}

TEST_F(MacroListFile, ReadsWholeLinesAndSkipsTextBetweenEntries) {
    const std::string a = Macro("a.mcr");
    const std::string longName(600, 'n');
    const std::string longItem = "    " + std::string(400, 'o') + "::Contour";
    WriteText(scratch.file("list.mcl"), "{MACRO_LIST_FILE_1.0}\nstray text\n%%Start Model%%\n" +
                                            longName + "\n" + a +
                                            "\nfirst line \nsecond line\n%%Object List%%\n" +
                                            longItem + "\n%%End Model%%\nbetween\n");
    MacroEntries read;
    ASSERT_EQ(ReadMacroList(scratch.file("list.mcl"), read), 1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->name, longName);
    EXPECT_EQ(read[0]->description, "first line second line");
    ASSERT_EQ(read[0]->items.size(), 1u);
    EXPECT_EQ(read[0]->items[0].text, longItem);
}

TEST_F(MacroListFile, MovedMacroIsFoundBesideTheListAndMissingOneIsKept) {
    const std::string moved = Macro("moved.mcr");
    const std::string list = scratch.file("list.mcl");
    WriteText(list, "{MACRO_LIST_FILE_1.0}\n"
                    "%%Start Model%%\nMoved\nC:\\old\\place\\moved.mcr\n\n%%Object List%%\n"
                    "%%End Model%%\n"
                    "%%Start Model%%\nAway\n/media/usb/away.mcr\nOn a stick\n%%Object List%%\n"
                    "Plume\n%%End Model%%\n");
    MacroEntries read;
    ASSERT_EQ(ReadMacroList(list, read), 1);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0]->path, moved);
    EXPECT_FALSE(read[0]->missing);
    EXPECT_EQ(read[1]->path, "/media/usb/away.mcr");
    EXPECT_TRUE(read[1]->missing);
    // Saving keeps both: the corrected path, and the missing entry as it was.
    ASSERT_EQ(WriteMacroList(list, read), 1);
    const std::string text = ReadText(list);
    EXPECT_NE(text.find(moved + "\n"), std::string::npos);
    EXPECT_NE(text.find("Away\n/media/usb/away.mcr\nOn a stick\n%%Object List%%\nPlume\n"),
              std::string::npos);
}

TEST_F(MacroListFile, TruncatedEntryEndsTheReadKeepingEarlierEntries) {
    const std::string a = Macro("a.mcr");
    WriteText(scratch.file("list.mcl"),
              "{MACRO_LIST_FILE_1.0}\n%%Start Model%%\nA\n" + a +
                  "\n\n%%Object List%%\n%%End Model%%\n%%Start Model%%\nB\n" + a +
                  "\nno end\n%%Object List%%\nPlume\n");
    MacroEntries read;
    EXPECT_EQ(ReadMacroList(scratch.file("list.mcl"), read), 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->name, "A");
}

TEST_F(MacroListFile, OnlyMacroFilesAreDeletable) {
    const std::string macro = Macro("a.mcr");
    const std::string upper = Macro("B.MCR");
    WriteText(scratch.file("list.mcl"), "{MACRO_LIST_FILE_1.0}\n");
    std::filesystem::create_directory(scratch.file("folder.mcr"));
    EXPECT_TRUE(IsMacroFile(macro));
    EXPECT_TRUE(IsMacroFile(upper));
    EXPECT_FALSE(IsMacroFile(scratch.file("list.mcl")));
    EXPECT_FALSE(IsMacroFile(scratch.file("folder.mcr")));
    EXPECT_FALSE(IsMacroFile(scratch.file("gone.mcr")));
    WriteText(scratch.file("notes.mcr"), "shopping list\n");
    EXPECT_FALSE(IsMacroFile(scratch.file("notes.mcr")));
    EXPECT_FALSE(IsMacroFile("/etc/passwd"));
}

} // namespace
