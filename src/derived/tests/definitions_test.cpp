// Definitions and their records: registering records, unique names, the
// record text, the checks of required scalars and components, and the
// definition files with their reading, merging and rewriting.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "definition_files.h"
#include "derived_fixture.h"
#include "ssclib/debug_log.h"

namespace fs = std::filesystem;

namespace {

using derived_test::CalculatorTest;
using derived_test::CaughtMessages;

std::string ScalarRecord(const std::string& name, const std::string& formula) {
    return "!\n{NAME}=" + name + "[\n{UNITS}=\"u\"\n{COMMENT}=\"c\"\n{NUMRSCALARS}=0\n$" + formula +
           "#\n@";
}

std::string VectorRecord(const std::string& name, const std::string& components) {
    return "!\n{NAME}=" + name + "[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n" + components + " @";
}

template <class Definition>
std::string Names(const std::vector<std::unique_ptr<Definition>>& definitions) {
    std::string names;
    for (const auto& definition : definitions)
        names += definition->name + " ";
    return names;
}

std::string ReadFile(const std::string& path) {
    std::string text;
    ReadTextFile(path, text);
    return text;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using DefinitionTest = CalculatorTest;

TEST_F(DefinitionTest, SameNamesGetSuffixesUnlessTheFormulaIsTheSame) {
    EXPECT_EQ(ReadScalarRecord(ScalarRecord("Speed", "1")), "Speed");
    EXPECT_EQ(ReadScalarRecord(ScalarRecord("Speed", "2")), "Speed_1");
    EXPECT_EQ(ReadScalarRecord(ScalarRecord("Speed", "1")), "Speed");
    EXPECT_EQ(ReadScalarRecord(ScalarRecord("Speed", "3")), "Speed_1_2");
    EXPECT_EQ(ReadScalarRecord(ScalarRecord("Speed", "2")), "Speed_1");
    EXPECT_EQ(Names(ScalarDefs), "Speed Speed_1 Speed_1_2 ");

    EXPECT_EQ(ReadVectorRecord(VectorRecord("Wind", "a[] b[] c[]")), "Wind");
    EXPECT_EQ(ReadVectorRecord(VectorRecord("Wind", "a[] b[] c[]")), "Wind");
    EXPECT_EQ(ReadVectorRecord(VectorRecord("Wind", "a[] b[] d[]")), "Wind_1");
    ASSERT_EQ(VectorDefs.size(), 2u);
    EXPECT_EQ(VectorDefs[1]->z, "d");
    // A vector's suffixes grow as a scalar's do, and its whole record finds the earlier one.
    EXPECT_EQ(ReadVectorRecord(VectorRecord("Wind", "a[] b[] e[]")), "Wind_1_2");
    EXPECT_EQ(ReadVectorRecord(VectorRecord("Wind", "a[] b[] d[]")), "Wind_1");
    EXPECT_EQ(Names(VectorDefs), "Wind Wind_1 Wind_1_2 ");
    EXPECT_TRUE(CaughtMessages().empty());
}

TEST_F(DefinitionTest, RecordsThatCannotBeUsedRegisterNothing) {
    const char* scalarRecords[] = {
        // No formula.
        "!\n{NAME}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n@",
        "!\n{NAME}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$1 + 2\n@",
        // A formula that does not parse would compute whatever its parse
        // built before it failed.
        "!\n{NAME}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$a[] + * b[]#\n@",
        "!\n{NAME}=s[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$x[I,I]#\n@",
    };
    for (const char* record : scalarRecords)
        EXPECT_EQ(ReadScalarRecord(record), NullParam) << record;
    EXPECT_TRUE(ScalarDefs.empty());

    const std::string vectorRecords[] = {
        "!\n{NAME}=v[\n{UNITS}=\"\"\n{COMMENT}=\"\"\na[] b[] @",
        "!\n{NAME}=v[\n{UNITS}=\"\"\n{COMMENT}=\"\"\na[] b[] + c[] @",
        ScalarRecord("v", "a[] + b[] + c[]"),
    };
    for (const std::string& record : vectorRecords)
        EXPECT_EQ(ReadVectorRecord(record), NullParam) << record;
    EXPECT_TRUE(VectorDefs.empty());
}

TEST_F(DefinitionTest, RecordsAreWrittenAsTheCalculatorWritesThem) {
    const std::string scalar = ComposeScalarRecord("WindSpeed", "m/s", "horizontal speed",
                                                   "Sqrt( U[] ^ 2 + V[] ^ 2 )", {"U", "V"});
    EXPECT_EQ(scalar, "!\n{NAME}=WindSpeed[\n{UNITS}=\"m/s\"\n{COMMENT}=\"horizontal speed\"\n"
                      "{NUMRSCALARS}=2\n{RSCALAR}=\"V\"\n{RSCALAR}=\"U\"\n"
                      "$Sqrt( U[] ^ 2 + V[] ^ 2 )#\n@\n");
    EXPECT_EQ(ComposeVectorRecord("Wind", "U", "V", "W"),
              "!\n{NAME}=Wind[\n{UNITS}=\"\"\n{COMMENT}=\"\"\nU[] V[] W[] @\n");
    EXPECT_EQ(ComposeScalarRecord("Twice", "", "", "U[] + U[]", {"U", "U"}),
              "!\n{NAME}=Twice[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=2\n"
              "{RSCALAR}=\"U\"\n{RSCALAR}=\"U\"\n$U[] + U[]#\n@\n");

    // What is written reads back as the same definition.
    EXPECT_EQ(ReadScalarRecord(scalar), "WindSpeed");
    EXPECT_EQ(ScalarDefs[0]->units, "m/s");
    EXPECT_EQ(ScalarDefs[0]->comment, "horizontal speed");
    EXPECT_EQ(ScalarDefs[0]->function, "Sqrt( U[] ^ 2 + V[] ^ 2 )");
    EXPECT_EQ(ScalarDefs[0]->requiredScalars, (std::vector<std::string>{"V", "U"}));
    EXPECT_TRUE(CaughtMessages().empty());
}

TEST_F(DefinitionTest, VectorRecordsThatWouldNotReadBackAreRefused) {
    const struct {
        const char *name, *x, *y, *z;
    } refused[] = {
        {"Wind speed", "U", "V", "W"}, {"Wind", "U V", "V", "W"}, {"Wind", "U", "V[", "W"},
        {"Wind", "U", "V", "W\""},     {"Wind", "U", "", "W"},    {"", "U", "V", "W"},
        {"Wind", "U", "V", "W@"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.x + "|" + c.y + "|" + c.z);
        CaughtMessages().clear();
        EXPECT_EQ(ComposeVectorRecord(c.name, c.x, c.y, c.z), "");
        ASSERT_EQ(CaughtMessages().size(), 1u);
        EXPECT_EQ(CaughtMessages()[0].caption, "Vector Definition Error");
    }
    EXPECT_NE(ComposeVectorRecord("W.2-d_x", "u-1", "v.2", "3w"), "");
}

TEST_F(DefinitionTest, ScalarsAndComponentsMustExist) {
    const std::string path = derived_test::WriteGrid(
        scratch_.file("Base"), 2, 2, 1, 1,
        {{"U", [](int, int) { return 1.0f; }}, {"V", [](int, int) { return 2.0f; }}});
    ASSERT_EQ(ReadScalarRecord("!\n{NAME}=S[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=2\n"
                               "{RSCALAR}=\"V\"\n{RSCALAR}=\"U\"\n$U[] + V[]#\n@"),
              "S");
    ASSERT_EQ(ReadScalarRecord("!\n{NAME}=T[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=1\n"
                               "{RSCALAR}=\"U\"\n$U[] + W[] + W[]#\n@"),
              "T");
    ASSERT_EQ(ReadVectorRecord(VectorRecord("Vec", "U[] V[] S[]")), "Vec");
    ScalarDef_c& s = *ScalarDefs[0];
    ScalarDef_c& t = *ScalarDefs[1];
    VectorDef_c& vector = *VectorDefs[0];

    // Without a base data set nothing exists.
    EXPECT_FALSE(s.RequiredScalarsExist());
    EXPECT_FALSE(vector.ComponentsExist());

    OpenBase(path);
    EXPECT_TRUE(s.RequiredScalarsExist());
    EXPECT_TRUE(s.MissingScalars().empty());
    // T lists only U, but its formula needs W as well.
    EXPECT_TRUE(t.RequiredScalarsExist());
    EXPECT_EQ(t.MissingScalars(), (std::vector<std::string>{"W"}));

    // A derived component counts while its definition is in use.
    EXPECT_FALSE(vector.ComponentsExist());
    s.inUse = 1;
    EXPECT_TRUE(IsDerivedScalarInUse("S"));
    EXPECT_FALSE(IsDerivedScalarInUse("s"));
    EXPECT_TRUE(vector.ComponentsExist());
}

// A formula reads only base scalars: definitions that lead back to one through the names the base
// lacks make a round, and the shortest one is named, beginning with that definition.  A name of
// the base is no step, even where a definition has it too.
TEST_F(DefinitionTest, RoundsOfDefinitionsThatReferToEachOther) {
    const std::string path = derived_test::WriteGrid(scratch_.file("Base"), 2, 2, 1, 1,
                                                     {{"U", [](int, int) { return 1.0f; }}});
    for (const auto& [name, formula] :
         std::vector<std::pair<std::string, std::string>>{{"A", "B[] + D[] + U[]"},
                                                          {"B", "A[] * 2"},
                                                          {"D", "E[]"},
                                                          {"E", "A[] + Pressure[]"},
                                                          {"Self", "Self[T-1]"},
                                                          {"Outside", "A[]"},
                                                          {"U", "U[] * 2"},
                                                          {"Plain", "U[] * 2"}})
        ASSERT_EQ(ReadScalarRecord(ScalarRecord(name, formula)), name);
    OpenBase(path);
    const struct {
        const char* name;
        std::vector<std::string> round;
    } cases[] = {
        {"A", {"A", "B"}},
        {"B", {"B", "A"}},
        {"D", {"D", "E", "A"}},
        {"E", {"E", "A", "D"}},
        {"Self", {"Self"}},
        {"Outside", {}},
        {"U", {}},
        {"Plain", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScalarDef_c* definition = ScalarDefNamed(c.name);
        ASSERT_NE(definition, nullptr);
        EXPECT_EQ(definition->CircularReferences(), c.round);
    }
    EXPECT_EQ(ScalarDefNamed("Pressure"), nullptr);
}

// ---- Definition files -------------------------------------------------------------------

TEST(DefinitionFileText, SplitsIntoRecords) {
    const std::string text = "!a@\n  !b\n@junk!c@\n";
    const std::vector<DefinitionRecord> records = SplitDefinitionRecords(text);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "!a@");
    EXPECT_EQ(records[1].text, "!b\n@");
    EXPECT_EQ(records[2].text, "!c@");
    EXPECT_EQ(records[1].start, 6u);
    EXPECT_EQ(records[1].end, 10u);

    // A piece up to an "@" without its "!" is marked so, where its text begins, and the
    // records after it are read on; so is an "@" of its own.
    const std::vector<DefinitionRecord> unbegun = SplitDefinitionRecords("!a@\nno record@!b@");
    ASSERT_EQ(unbegun.size(), 3u);
    EXPECT_TRUE(unbegun[1].noBegin);
    EXPECT_FALSE(unbegun[1].Readable());
    EXPECT_EQ(unbegun[1].text, "");
    EXPECT_EQ(unbegun[1].start, 4u);
    EXPECT_EQ(unbegun[1].end, 14u);
    EXPECT_EQ(unbegun[2].text, "!b@");
    const std::vector<DefinitionRecord> lone = SplitDefinitionRecords("!a@ \n@!b@");
    ASSERT_EQ(lone.size(), 3u);
    EXPECT_TRUE(lone[1].noBegin);
    EXPECT_EQ(lone[1].start, 5u);
    EXPECT_EQ(lone[1].end, 6u);
    EXPECT_EQ(lone[2].text, "!b@");
    EXPECT_TRUE(SplitDefinitionRecords("").empty());
    // Text after the last "@" without a "!" is no record.
    EXPECT_EQ(SplitDefinitionRecords("!a@\n  \n").size(), 1u);
    // The last record may lack its "@".
    ASSERT_EQ(SplitDefinitionRecords("!a@!b").size(), 2u);
    EXPECT_EQ(SplitDefinitionRecords("!a@!b")[1].text, "!b@");

    // Records and pieces longer than their limits are marked, not cut.
    const std::vector<DefinitionRecord> long_ =
        SplitDefinitionRecords("!" + std::string(1021, 'x') + "@!" + std::string(1022, 'y') + "@" +
                               std::string(1100, ' ') + "!" + std::string(1000, 'z') + "@!ok@");
    ASSERT_EQ(long_.size(), 4u);
    EXPECT_FALSE(long_[0].tooLong);
    EXPECT_EQ(long_[0].text.size(), 1023u);
    EXPECT_TRUE(long_[1].tooLong);
    EXPECT_TRUE(long_[1].text.empty());
    EXPECT_TRUE(long_[2].tooLong);
    EXPECT_EQ(long_[3].text, "!ok@");
}

class DefinitionFileTest : public CalculatorTest {
protected:
    void SetUp() override {
        CalculatorTest::SetUp();
        fs::create_directories(scratch_.path() / "bin");
        SetDefinitionFolder((scratch_.path() / "bin").string());
    }
    void TearDown() override {
        SetDefinitionFolder(".");
        SetUserDefinitionFolder("");
        CalculatorTest::TearDown();
    }
};

TEST_F(DefinitionFileTest, ReadingRegistersEveryUsableRecord) {
    WriteFile(ScalarDefsPath(),
              ScalarRecord("Name", "1") + "\n" + ScalarRecord("Name", "2") + "\n" +
                  ScalarRecord("Name", "1") + "\n" + ScalarRecord("Broken", "1 +") + "\n" + "!" +
                  std::string(1100, ' ') + "@\n" + ScalarRecord("Last", "3") + "\n");
    ReadScalarDefs();
    EXPECT_EQ(Names(ScalarDefs), "Name Name_1 Last ");
    // The broken and the overlong record are reported.
    ASSERT_EQ(CaughtMessages().size(), 2u);
    EXPECT_EQ(CaughtMessages()[0].caption, "Definition Error");
    EXPECT_NE(CaughtMessages()[1].text.find("longer than 1023"), std::string::npos);

    WriteFile(VectorDefsPath(),
              VectorRecord("V", "a[] b[] c[]") + "\n" + VectorRecord("Flat", "a[] b[]") + "\n");
    ReadVectorDefs();
    ASSERT_EQ(VectorDefs.size(), 1u);
    EXPECT_EQ(VectorDefs[0]->name, "V");
}

TEST_F(DefinitionFileTest, MissingFilesGiveNoDefinitionsAndNoMessage) {
    ReadScalarDefs();
    ReadVectorDefs();
    EXPECT_TRUE(ScalarDefs.empty());
    EXPECT_TRUE(VectorDefs.empty());
    EXPECT_TRUE(CaughtMessages().empty());
}

// The log tells of a definition file that is there and cannot be read, with the reason, and of
// one read; no file at all (an installation that ships none) is nothing to tell.
TEST_F(DefinitionFileTest, OnlyADefinitionFileThatCannotBeReadIsLoggedAsUnopened) {
    const std::string log = scratch_.file("derived.log");
    ssDebugWriteTo(log.c_str());
    ssDebugAlwaysFlush(1);
    const std::string scalars = ScalarDefsPath();
    const std::string vectors = VectorDefsPath();
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string logged;
    };
    const Case cases[] = {
        {"no files", [] {}, ""},
        {"a folder in the place of one", [&] { fs::create_directories(vectors); },
         "Unable to open Derived file '" + vectors + "': it is a folder"},
        {"a file that is read", [&] { WriteFile(scalars, ScalarRecord("A", "1")); },
         "Opened File '" + scalars + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto before = static_cast<std::streamoff>(fs::file_size(log));
        ReadScalarDefs();
        ReadVectorDefs();
        std::ifstream in(log);
        in.seekg(before);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (c.logged.empty())
            EXPECT_EQ(text.find("Derived file"), std::string::npos) << text;
        else
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        EXPECT_EQ(text.find("Unable to open Derived file '" + scalars + "'"), std::string::npos)
            << text;
    }
    ssDebugClose();
}

TEST_F(DefinitionFileTest, RewritingKeepsWhatOtherRunsAdded) {
    WriteFile(ScalarDefsPath(), ScalarRecord("A", "1") + ScalarRecord("B", "2"));
    ReadScalarDefs();
    ASSERT_EQ(ScalarDefs.size(), 2u);

    // Another run adds C meanwhile; this one removes A and adds D.
    WriteFile(ScalarDefsPath(), ScalarRecord("A", "1") + "\n" + ScalarRecord("B", "2") + "\n" +
                                    ScalarRecord("C", "3") + "\n");
    ScalarDefs.erase(ScalarDefs.begin());
    ASSERT_EQ(ReadScalarRecord(ScalarRecord("D", "4")), "D");
    ASSERT_TRUE(WriteScalarDefs());

    ClearDefinitions();
    ReadScalarDefs();
    EXPECT_EQ(Names(ScalarDefs), "B C D ");
    // Nothing but the file and its lock is left beside it.
    EXPECT_EQ(Entries(DefinitionFolder()),
              (std::vector<std::string>{"scalars.drvd", "scalars.drvd.lock"}));

    // Writing again changes nothing.
    const std::string before = ReadFile(ScalarDefsPath());
    ASSERT_TRUE(WriteScalarDefs());
    EXPECT_EQ(ReadFile(ScalarDefsPath()), before);
}

TEST_F(DefinitionFileTest, RecordsThisRunDidNotRegisterStayInTheirPlaces) {
    // Records the readers leave out: a syntax error, a record without a formula, one longer
    // than a record may be, and one after a long stretch of text.
    const std::string broken = ScalarRecord("Broken", "1 +");
    const std::string noFormula = "!\n{NAME}=Empty[\n{UNITS}=\"\"\n@";
    const std::string tooLong = ScalarRecord("Long", "1" + std::string(1100, ' '));
    const std::string farAway = ScalarRecord("Far", "7");
    WriteFile(ScalarDefsPath(), ScalarRecord("A", "1") + "\n" + broken + "\n" +
                                    ScalarRecord("B", "2") + "\n" + noFormula + "\n" + tooLong +
                                    "\n" + ScalarRecord("C", "3") + std::string(2100, '\n') +
                                    farAway + "\n");
    ReadScalarDefs();
    ASSERT_EQ(Names(ScalarDefs), "A B C ");

    // A new definition is added at the end, a changed one stays where it was, a removed one
    // goes; the others are written back as they were, where they were.
    ASSERT_EQ(ReadScalarRecord(ScalarRecord("D", "4")), "D");
    ASSERT_TRUE(WriteScalarDefs());
    ScalarDefs[1]->record = ScalarRecord("B", "20");
    ScalarDefs.erase(ScalarDefs.begin());
    ASSERT_TRUE(WriteScalarDefs());
    const std::vector<DefinitionRecord> records =
        SplitDefinitionRecords(ReadFile(ScalarDefsPath()));
    std::vector<std::string> texts;
    for (const DefinitionRecord& record : records)
        texts.push_back(record.tooLong ? "(too long)" : record.text);
    EXPECT_EQ(texts, (std::vector<std::string>{broken, ScalarRecord("B", "20"), noFormula,
                                               "(too long)", ScalarRecord("C", "3"), "(too long)",
                                               ScalarRecord("D", "4")}));
    EXPECT_NE(ReadFile(ScalarDefsPath()).find(tooLong), std::string::npos);
    // The far one is as far as it was: still beyond the readers.
    EXPECT_NE(ReadFile(ScalarDefsPath()).find(std::string(2100, '\n') + farAway),
              std::string::npos);

    // Vector records that register nothing stay too.
    const std::string flat = VectorRecord("Flat", "a[] b[]");
    WriteFile(VectorDefsPath(), flat + "\n" + VectorRecord("V", "a[] b[] c[]") + "\n");
    ReadVectorDefs();
    ASSERT_EQ(VectorDefs.size(), 1u);
    VectorDefs.clear();
    ASSERT_TRUE(WriteVectorDefs());
    EXPECT_EQ(ReadFile(VectorDefsPath()), flat);
}

TEST_F(DefinitionFileTest, RewritingWithoutChangesLosesNothing) {
    // Files pieced together from records good and bad, copies, stray text and stray marks: read
    // and written back, they read as the same definitions, and writing again changes nothing.
    const std::string pieces[] = {ScalarRecord("A", "1"),
                                  ScalarRecord("A", "2"),
                                  ScalarRecord("B", "U[] + 1"),
                                  ScalarRecord("Broken", "1 +"),
                                  "!\n{NAME}=Empty[\n@",
                                  ScalarRecord("L", std::string(1100, '1')),
                                  std::string(900, ' '),
                                  "\n",
                                  "junk",
                                  "@",
                                  "!",
                                  "!!@"};
    std::mt19937 random(4711);
    auto definitions = [] {
        std::vector<std::string> seen;
        for (const auto& definition : ScalarDefs)
            seen.push_back(definition->name + "=" + definition->record);
        return seen;
    };
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        SCOPED_TRACE(text.size() < 400 ? text : text.substr(0, 400));
        WriteFile(ScalarDefsPath(), text);
        ClearDefinitions();
        ReadScalarDefs();
        const std::vector<std::string> before = definitions();
        ASSERT_TRUE(WriteScalarDefs());
        const std::string written = ReadFile(ScalarDefsPath());
        ClearDefinitions();
        ReadScalarDefs();
        EXPECT_EQ(definitions(), before);
        ASSERT_TRUE(WriteScalarDefs());
        EXPECT_EQ(ReadFile(ScalarDefsPath()), written);
    }
}

TEST_F(DefinitionFileTest, ARemovedDefinitionTakesItsCopiesAlong) {
    // Two copies of one record are one definition: removing it removes both. A record that
    // only named an equal definition (other units) is the file's own and stays.
    const std::string other = "!\n{NAME}=A[\n{UNITS}=\"m\"\n{COMMENT}=\"c\"\n$1#\n@";
    WriteFile(ScalarDefsPath(), ScalarRecord("A", "1") + "\n" + ScalarRecord("A", "1") + "\n" +
                                    other + ScalarRecord("B", "2"));
    ReadScalarDefs();
    ASSERT_EQ(Names(ScalarDefs), "A B ");
    ScalarDefs.erase(ScalarDefs.begin());
    ASSERT_TRUE(WriteScalarDefs());
    EXPECT_EQ(ReadFile(ScalarDefsPath()), other + ScalarRecord("B", "2"));
}

TEST_F(DefinitionFileTest, AFileThatCannotBeWrittenKeepsItsContent) {
    quor_test::SmallFileSystem small;
    if (!small.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    SetDefinitionFolder(small.path().string());
    const std::string saved = ScalarRecord("A", "1") + "\n" + ScalarRecord("Broken", "1 +") + "\n";
    WriteFile(ScalarDefsPath(), saved);
    ReadScalarDefs();
    CaughtMessages().clear();
    ASSERT_EQ(ReadScalarRecord(ScalarRecord("B", "2")), "B");
    small.Fill();
    EXPECT_FALSE(WriteScalarDefs());
    ASSERT_EQ(CaughtMessages().size(), 1u);
    EXPECT_EQ(CaughtMessages()[0].caption, "File Write Error");
    EXPECT_EQ(CaughtMessages()[0].text,
              "Error: Unable to open scalar definition file for writing " + ScalarDefsPath() +
                  " - No space left on device\n");
    EXPECT_EQ(ReadFile(ScalarDefsPath()), saved);
    EXPECT_EQ(Entries(small.path()),
              (std::vector<std::string>{"filler", "scalars.drvd", "scalars.drvd.lock"}));

    // Once there is room again, the definition made meanwhile is saved with the others.
    small.MakeWritable();
    ASSERT_TRUE(WriteScalarDefs());
    ClearDefinitions();
    ReadScalarDefs();
    EXPECT_EQ(Names(ScalarDefs), "A B ");

    // Nor in a folder that does not exist.
    SetDefinitionFolder((scratch_.path() / "none" / "bin").string());
    EXPECT_FALSE(WriteVectorDefs());
    EXPECT_EQ(CaughtMessages().back().text.rfind("Error: Unable to open vector definition file", 0),
              0u);
}

TEST_F(DefinitionFileTest, TheUsersFilesAreReadFirstElseTheRootsAndWrittenInTheUsersFolder) {
    // The root's files, as an installation the user may not write ships them.
    const std::string broken = ScalarRecord("Broken", "1 +");
    const std::string rootScalars = ScalarRecord("A", "1") + "\n" + broken + "\n";
    WriteFile(ScalarDefsPath(), rootScalars);
    WriteFile(VectorDefsPath(), VectorRecord("V", "a[] b[] c[]") + "\n");
    const fs::path data = scratch_.path() / "data";
    const fs::path user = data / "quor";
    SetUserDefinitionFolder(user.string());
    EXPECT_EQ(ScalarDefsPath(), (user / "scalars.drvd").string());
    EXPECT_EQ(ScalarDefsReadPath(), (scratch_.path() / "bin" / "scalars.drvd").string());

    // Without files of the user's the root's are read.
    ReadScalarDefs();
    ReadVectorDefs();
    EXPECT_EQ(Names(ScalarDefs), "A ");
    ASSERT_EQ(VectorDefs.size(), 1u);
    EXPECT_FALSE(fs::exists(data));

    // A new definition goes to the user's file, made with its folders for the user alone,
    // with everything the root's file held; the root's file stays as it was.
    const mode_t mask = umask(022);
    ASSERT_EQ(ReadScalarRecord(ScalarRecord("B", "2")), "B");
    CaughtMessages().clear();
    EXPECT_TRUE(WriteScalarDefs());
    umask(mask);
    EXPECT_TRUE(CaughtMessages().empty());
    EXPECT_EQ(fs::status(data).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(user).permissions(), fs::perms::owner_all);
    EXPECT_EQ(ReadFile((user / "scalars.drvd").string()),
              ScalarRecord("A", "1") + broken + ScalarRecord("B", "2"));
    EXPECT_EQ(ReadFile((scratch_.path() / "bin" / "scalars.drvd").string()), rootScalars);
    EXPECT_EQ(Entries(user), (std::vector<std::string>{"scalars.drvd", "scalars.drvd.lock"}));

    // From now on the user's file is the one read: a definition the user removed stays
    // removed, though the root's file still holds it.
    ClearDefinitions();
    ReadScalarDefs();
    EXPECT_EQ(Names(ScalarDefs), "A B ");
    ScalarDefs.erase(ScalarDefs.begin());
    EXPECT_TRUE(WriteScalarDefs());
    ClearDefinitions();
    ReadScalarDefs();
    EXPECT_EQ(Names(ScalarDefs), "B ");
    EXPECT_EQ(ReadFile((scratch_.path() / "bin" / "scalars.drvd").string()), rootScalars);
    // The vectors, never saved by the user, are still the root's.
    EXPECT_EQ(VectorDefsReadPath(), (scratch_.path() / "bin" / "vectors.drvd").string());
}

TEST_F(DefinitionFileTest, AUsersFolderThatCannotBeMadeIsToldWithTheReason) {
    WriteFile(ScalarDefsPath(), ScalarRecord("A", "1") + "\n");
    const fs::path plain = scratch_.path() / "plain";
    WriteFile(plain.string(), "a file where the folder would go");
    SetUserDefinitionFolder((plain / "quor").string());
    ReadScalarDefs();
    ASSERT_EQ(ReadScalarRecord(ScalarRecord("B", "2")), "B");
    CaughtMessages().clear();
    EXPECT_FALSE(WriteScalarDefs());
    ASSERT_EQ(CaughtMessages().size(), 1u);
    EXPECT_EQ(CaughtMessages()[0].caption, "File Write Error");
    EXPECT_EQ(CaughtMessages()[0].text,
              "Error: Unable to open scalar definition file for writing " +
                  (plain / "quor" / "scalars.drvd").string() + " - Not a directory\n");
    EXPECT_EQ(ReadFile((scratch_.path() / "bin" / "scalars.drvd").string()),
              ScalarRecord("A", "1") + "\n");
}

TEST_F(DefinitionFileTest, AFileReachedThroughASymbolicLinkStaysThere) {
    // The definition files of a shared installation, linked into this root.
    fs::create_directories(scratch_.path() / "shared");
    const std::string target = (scratch_.path() / "shared" / "scalars.drvd").string();
    WriteFile(target, ScalarRecord("A", "1") + "\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    fs::create_symlink(target, ScalarDefsPath());
    // A file of the name a careless writer would take for its temporary stays as it is.
    WriteFile(ScalarDefsPath() + ".new", "mine");
    ReadScalarDefs();
    ASSERT_EQ(ReadScalarRecord(ScalarRecord("B", "2")), "B");
    ASSERT_TRUE(WriteScalarDefs());
    EXPECT_TRUE(fs::is_symlink(ScalarDefsPath()));
    EXPECT_EQ(ReadFile(target), ScalarRecord("A", "1") + ScalarRecord("B", "2"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadFile(ScalarDefsPath() + ".new"), "mine");
    EXPECT_EQ(Entries(scratch_.path() / "shared"), std::vector<std::string>{"scalars.drvd"});
}

TEST_F(DefinitionFileTest, ConcurrentRunsLoseNoDefinition) {
    // Each run reads the file, adds a definition of its own and rewrites it,
    // all at the same time.
    constexpr int Runs = 6;
    WriteFile(ScalarDefsPath(), ScalarRecord("Base", "0") + "\n");
    std::vector<pid_t> children;
    for (int run = 0; run < Runs; ++run) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool written = true;
            for (int round = 0; round < 5; ++round) {
                ClearDefinitions();
                ReadScalarDefs();
                const std::string name = "Run" + std::to_string(run) + "_" + std::to_string(round);
                written = written && ReadScalarRecord(ScalarRecord(name, "1")) == name &&
                          WriteScalarDefs();
            }
            _exit(written ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ClearDefinitions();
    ReadScalarDefs();
    EXPECT_EQ(ScalarDefs.size(), 1u + Runs * 5);
    for (int run = 0; run < Runs; ++run)
        for (int round = 0; round < 5; ++round) {
            const std::string name = "Run" + std::to_string(run) + "_" + std::to_string(round);
            EXPECT_NE(Names(ScalarDefs).find(name + " "), std::string::npos) << name;
        }
}

} // namespace
