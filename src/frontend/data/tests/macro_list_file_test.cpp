// The macro list file: read and written whole, every text read back as written, lists with CRLF
// line ends, macro files found beside the list when moved, entries whose macro file is missing
// kept, and saving through a symbolic link.

#include "data/macro_list_file.h"

#include "testing/test_support.h"
#include "text_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using data_test::ReadText;
using data_test::WriteText;

// Gives each test a scratch directory object of its own, as googletest builds a new fixture per
// test, so names such as list.mcl and a.mcr can recur from test to test. Tests build entries or
// raw list text, pass them through WriteMacroList and ReadMacroList, and compare the result or the
// file's bytes.
class MacroListFile : public ::testing::Test {
protected:
    // Creates a file that IsMacroFile accepts and returns its full path, ready to stand in an
    // entry. The file has to exist before a list naming it is read, or the entry comes back marked
    // missing. Calling it again with the same name rewrites the same file.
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
    // The number beside each text says whether the item is switched on. Terrain has 0, so it gets
    // no line in the file, and two of the three items come back.
    entry->items = {{"Plume", 1}, {"    Plume::Isosurface", 1}, {"Terrain", 0}};
    entry->loaded = 1;
    entries.push_back(std::move(entry));
    const std::string list = scratch.file("default.mcl");
    ASSERT_EQ(WriteMacroList(list, entries), 1);
    // Compares the whole file, so the layout is fixed byte by byte: header, start marker, name,
    // path, description, object-list marker, one line per switched-on item, end marker. The loaded
    // flag has no line.
    EXPECT_EQ(ReadText(list), "{MACRO_LIST_FILE_1.0}\n%%Start Model%%\nPlume view\n" +
                                  scratch.file("plume.mcr") +
                                  "\nThe plume and its slice\n%%Object List%%\nPlume\n"
                                  "    Plume::Isosurface\n%%End Model%%\n");
    MacroEntries read;
    ASSERT_EQ(ReadMacroList(list, read), 1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->name, "Plume view");
    // The entry was saved with loaded set to 1, but that state belongs to the session and not to
    // the file, so a freshly read entry starts at 0.
    EXPECT_EQ(read[0]->loaded, 0);
    EXPECT_FALSE(read[0]->missing);
    ASSERT_EQ(read[0]->items.size(), 2u);
    EXPECT_EQ(read[0]->items[1].text, "    Plume::Isosurface");

    // An empty list is the header alone.
    ASSERT_EQ(WriteMacroList(list, {}), 1);
    // The same path held a full entry a moment ago; finding only the header shows that a save
    // replaces the old contents and does not append to them.
    EXPECT_EQ(ReadText(list), "{MACRO_LIST_FILE_1.0}\n");
}

TEST_F(MacroListFile, ForeignFilesAreRefused) {
    // The header must match exactly: one trailing blank is enough to refuse the file. The others
    // are an entry marker without a header, an empty file and a lone blank line.
    const char* bodies[] = {"{MACRO_LIST_FILE_1.0} \n", "%%Start Model%%\n", "", "\n"};
    for (const char* body : bodies) {
        const std::string list = scratch.file("other.mcl");
        WriteText(list, body);
        MacroEntries read;
        EXPECT_EQ(ReadMacroList(list, read), 0) << body;
        EXPECT_TRUE(read.empty());
    }
    // A file that can't be opened gives the same 0 as one with the wrong header, so the result
    // alone doesn't tell the two apart.
    MacroEntries read;
    EXPECT_EQ(ReadMacroList(scratch.file("absent.mcl"), read), 0);
}

TEST_F(MacroListFile, ReadsWholeLinesAndSkipsTextBetweenEntries) {
    const std::string a = Macro("a.mcr");
    // The lengths, 600 for the name and 4 + 400 + 9 = 413 for the item, would show up a fixed-size
    // line buffer, which would cut the text or split it into two lines.
    const std::string longName(600, 'n');
    const std::string longItem = "    " + std::string(400, 'o') + "::Contour";
    // Text before the first start marker and after the end marker belongs to no entry and is
    // skipped. The description runs over two lines up to the object-list marker; the first ends in
    // a blank, and the joined text has just that one blank between "line" and "second".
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
    // The first path has backslashes and a folder that doesn't exist here, so only its last part,
    // moved.mcr, can be matched against the list's own directory. The empty line after it is an
    // empty description. The second macro is found neither at its path nor beside the list.
    WriteText(list, "{MACRO_LIST_FILE_1.0}\n"
                    "%%Start Model%%\nMoved\nC:\\old\\place\\moved.mcr\n\n%%Object List%%\n"
                    "%%End Model%%\n"
                    "%%Start Model%%\nAway\n/media/usb/away.mcr\nOn a stick\n%%Object List%%\n"
                    "Plume\n%%End Model%%\n");
    MacroEntries read;
    // A missing macro file is not a read failure: the result is still 1, and only the entry's
    // missing flag tells of it.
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
    // Entry B has no end marker, so the read reports 0 and drops B, yet A stays in the vector. A
    // result of 0 therefore doesn't mean that nothing was read, unlike with a file refused for its
    // header.
    EXPECT_EQ(ReadMacroList(scratch.file("list.mcl"), read), 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->name, "A");
}

TEST_F(MacroListFile, EveryTextReadsBackAsItsOwnLine) {
    // Texts that would break the file's lines, or read as its own marker lines, are kept as
    // text: line breaks become blanks, and each entry reads back whole, the next one unshifted.
    const std::string a = Macro("a.mcr");
    // One entry as handed to the writer and as expected back; the two differ only where a line
    // break has to become a blank. The initialisers are positional, with the path before the name.
    struct Case {
        const char* what;
        MacroEntry_c written;
        MacroEntry_c read;
    };
    // A CRLF pair becomes one blank, so "one\r\ntwo\r" reads back as "one two ". A return at the
    // end of a text is replaced too, since before the newline it would pass for a CRLF line end,
    // while one inside a line, as in "a\rb", stays. In "%%Object\nList%%" the replacement itself
    // produces the marker, so looking for markers before replacing breaks would miss it.
    const Case cases[] = {
        {"name of two lines",
         {0, a, "two\nlines", "d", {{"Plume", 1}}},
         {0, a, "two lines", "d", {{"Plume", 1}}}},
        {"description as the object-list marker",
         {0, a, "M", "%%Object List%%", {{"Plume", 1}}},
         {0, a, "M", "%%Object List%%", {{"Plume", 1}}}},
        {"marker typed on two lines",
         {0, a, "M", "%%Object\nList%%", {}},
         {0, a, "M", "%%Object List%%", {}}},
        {"other markers",
         {0, a, "%%Start Model%%", "%%End Model%%", {{"%%Start Model%%", 1}}},
         {0, a, "%%Start Model%%", "%%End Model%%", {{"%%Start Model%%", 1}}}},
        {"carriage returns",
         {0, a, "cr\r", "one\r\ntwo\r", {{"  Plume\r", 1}}},
         {0, a, "cr ", "one two ", {{"  Plume ", 1}}}},
        {"a return inside a line", {0, a, "a\rb", "", {}}, {0, a, "a\rb", "", {}}},
        {"objects named as the end marker",
         {0,
          a,
          "%%End Model%%",
          "d",
          {{"%%End Model%%", 1},
           {"    %%End Model%%::Contour", 1},
           {"%%%End Model%%", 1},
           {"%%End Model%% ", 1},
           {"Plume", 1}}},
         {0,
          a,
          "%%End Model%%",
          "d",
          {{"%%End Model%%", 1},
           {"    %%End Model%%::Contour", 1},
           {"%%%End Model%%", 1},
           {"%%End Model%% ", 1},
           {"Plume", 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MacroEntries entries;
        entries.push_back(std::make_unique<MacroEntry_c>(c.written));
        // The second entry is a probe: if the first one wrote a line too many or too few, or ended
        // early at a false marker, "After" and "next" would land in the wrong fields or the count
        // would not be 2.
        entries.push_back(
            std::make_unique<MacroEntry_c>(MacroEntry_c{0, a, "After", "next", {{"Terrain", 1}}}));
        const std::string list = scratch.file("list.mcl");
        ASSERT_EQ(WriteMacroList(list, entries), 1);
        MacroEntries read;
        ASSERT_EQ(ReadMacroList(list, read), 1);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0]->name, c.read.name);
        EXPECT_EQ(read[0]->path, c.read.path);
        EXPECT_EQ(read[0]->description, c.read.description);
        std::vector<std::string> items;
        for (const MacroItem_c& item : read[0]->items)
            items.push_back(item.text);
        std::vector<std::string> expected;
        for (const MacroItem_c& item : c.read.items)
            expected.push_back(item.text);
        EXPECT_EQ(items, expected);
        EXPECT_EQ(read[1]->name, "After");
        EXPECT_EQ(read[1]->description, "next");
        // Saved again, the list is the same file.
        const std::string text = ReadText(list);
        // The blanks and marker handling must settle after one save; a second save that altered
        // the text again would make a list drift each time it is opened and stored.
        ASSERT_EQ(WriteMacroList(list, read), 1);
        EXPECT_EQ(ReadText(list), text);
    }
}

TEST_F(MacroListFile, AnItemReadingAsTheEndMarkerIsWrittenWithOnePercentMore) {
    // Only such items change on the way to the file; a list without them is written as always.
    const std::string a = Macro("a.mcr");
    MacroEntries entries;
    // The item "%%End Model%%" is written with three percent signs and "%%%End Model%%" with four.
    // The second needs the extra sign as well: left alone, it would be the same line as the first,
    // and the reader could not tell them apart. "End" is no marker and stays as it is.
    entries.push_back(std::make_unique<MacroEntry_c>(
        MacroEntry_c{0, a, "M", "", {{"%%End Model%%", 1}, {"%%%End Model%%", 1}, {"End", 1}}}));
    const std::string list = scratch.file("list.mcl");
    ASSERT_EQ(WriteMacroList(list, entries), 1);
    EXPECT_EQ(ReadText(list), "{MACRO_LIST_FILE_1.0}\n%%Start Model%%\nM\n" + a +
                                  "\n\n%%Object List%%\n%%%End Model%%\n%%%%End Model%%\nEnd\n"
                                  "%%End Model%%\n");
}

TEST_F(MacroListFile, ReadListsSaveAndReadBackTheSame) {
    // Lists pieced together from the file's own lines, texts that look like them, blank lines and
    // line ends of both kinds: what is read is written and read back as it was.
    const std::string a = Macro("a.mcr");
    // The pieces include both halves of the object-list marker, near misses such as "%%Object
    // List%" and end markers with extra percent signs. A lone "\r" piece gives a blank CRLF line,
    // or a line holding a return when it is followed by "\r\n".
    const std::string pieces[] = {"%%Start Model%%",
                                  "%%Object List%%",
                                  "%%End Model%%",
                                  "%%Object ",
                                  "List%%",
                                  "",
                                  "\r",
                                  "name",
                                  a,
                                  "    Plume::Contour",
                                  "x\ry",
                                  "%%Start Model%%\r",
                                  "%%Object List%",
                                  "%",
                                  "%%%End Model%%",
                                  "%%%%End Model%%"};
    // The fixed seed keeps the number sequence the same from run to run, so a failure can be
    // repeated.
    std::mt19937 random(1234);
    // Flattens entries to plain strings for comparison; comparing the vectors directly would
    // compare the pointers they hold. The loaded and missing flags are left out.
    auto texts = [](const MacroEntries& entries) {
        std::vector<std::string> all;
        for (const auto& entry : entries) {
            all.push_back(entry->name + "|" + entry->path + "|" + entry->description);
            for (const MacroItem_c& item : entry->items)
                all.push_back(item.text);
        }
        return all;
    };
    const std::string list = scratch.file("random.mcl");
    for (int round = 0; round < 60; ++round) {
        std::string text = "{MACRO_LIST_FILE_1.0}\n";
        const int lines = static_cast<int>(random() % 30);
        // Each list has 0 to 29 lines after its header, and about one line in four ends in CRLF,
        // so both kinds of line end mix within one file.
        for (int i = 0; i < lines; ++i)
            text += pieces[random() % std::size(pieces)] + (random() % 4 == 0 ? "\r\n" : "\n");
        SCOPED_TRACE(text);
        WriteText(list, text);
        MacroEntries read;
        // The result is ignored on purpose: a random list often stops inside an entry and gives 0.
        // Whatever entries were read up to there are the starting point for the comparison.
        ReadMacroList(list, read);
        ASSERT_EQ(WriteMacroList(list, read), 1);
        const std::string written = ReadText(list);
        MacroEntries again;
        // Here the result must be 1, because the writer closes every entry it writes. With no
        // entries read, the file is the header alone, which also counts as a complete list.
        ASSERT_EQ(ReadMacroList(list, again), 1);
        EXPECT_EQ(texts(again), texts(read));
        ASSERT_EQ(WriteMacroList(list, again), 1);
        EXPECT_EQ(ReadText(list), written);
    }
}

TEST_F(MacroListFile, ListsWrittenOnWindowsAreRead) {
    const std::string a = Macro("a.mcr");
    // The return has to go from each line before it is used: left on the markers they would not
    // match, and left on the path the macro file would not be found and the entry would be marked
    // missing.
    WriteText(scratch.file("list.mcl"),
              "{MACRO_LIST_FILE_1.0}\r\n%%Start Model%%\r\nPlume view\r\n" + a +
                  "\r\nThe plume\r\n%%Object List%%\r\nPlume\r\n"
                  "    Plume::Isosurface\r\n%%End Model%%\r\n");
    MacroEntries read;
    ASSERT_EQ(ReadMacroList(scratch.file("list.mcl"), read), 1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->name, "Plume view");
    EXPECT_EQ(read[0]->path, a);
    EXPECT_FALSE(read[0]->missing);
    EXPECT_EQ(read[0]->description, "The plume");
    ASSERT_EQ(read[0]->items.size(), 2u);
    EXPECT_EQ(read[0]->items[1].text, "    Plume::Isosurface");
}

TEST_F(MacroListFile, AListReachedThroughASymbolicLinkStaysThere) {
    // The target lives in a directory other than the link's, so a file written beside the link can
    // be told from one written beside the target.
    std::filesystem::create_directory(scratch.path() / "shared");
    const std::string target = scratch.file("shared/team.mcl");
    WriteText(target, "{MACRO_LIST_FILE_1.0}\n");
    // Owner-only access differs from what a newly created file usually gets, so a save that swaps
    // in a new file without carrying the mode over shows up below.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const std::string link = scratch.file("team.mcl");
    std::filesystem::create_symlink(target, link);
    // Files of the names a careless writer would take for its temporary stay as they are.
    WriteText(link + ".saving", "mine");
    WriteText(target + ".new", "mine too");

    MacroEntries entries;
    entries.push_back(
        std::make_unique<MacroEntry_c>(MacroEntry_c{0, Macro("a.mcr"), "A", "", {{"Plume", 1}}}));
    ASSERT_EQ(WriteMacroList(link, entries), 1);
    // Renaming a finished file onto the link's own path would replace the link with a regular file
    // and leave the shared list unchanged; the read through the target checks the other half.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    MacroEntries read;
    ASSERT_EQ(ReadMacroList(target, read), 1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadText(link + ".saving"), "mine");
    EXPECT_EQ(ReadText(target + ".new"), "mine too");
    // Two files are expected in the shared directory, team.mcl and team.mcl.new; a third would be
    // a temporary left behind by the save.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(scratch.path() / "shared"))
        ++files;
    EXPECT_EQ(files, 2u);
}

TEST_F(MacroListFile, OnlyMacroFilesAreDeletable) {
    const std::string macro = Macro("a.mcr");
    // The extension is matched without regard to case, so B.MCR counts as well as a.mcr.
    const std::string upper = Macro("B.MCR");
    WriteText(scratch.file("list.mcl"), "{MACRO_LIST_FILE_1.0}\n");
    // A directory can carry the right extension too, so the name alone must not decide.
    std::filesystem::create_directory(scratch.file("folder.mcr"));
    EXPECT_TRUE(IsMacroFile(macro));
    EXPECT_TRUE(IsMacroFile(upper));
    EXPECT_FALSE(IsMacroFile(scratch.file("list.mcl")));
    EXPECT_FALSE(IsMacroFile(scratch.file("folder.mcr")));
    EXPECT_FALSE(IsMacroFile(scratch.file("gone.mcr")));
    // Right extension, wrong contents: the file lacks the opening line that Macro() writes, so it
    // is refused. Both the name and the text have to fit.
    WriteText(scratch.file("notes.mcr"), "shopping list\n");
    EXPECT_FALSE(IsMacroFile(scratch.file("notes.mcr")));
    EXPECT_FALSE(IsMacroFile("/etc/passwd"));
}

} // namespace
