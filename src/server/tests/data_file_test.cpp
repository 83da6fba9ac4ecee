/*
 * Drives loading, saving and unloading of data files and scenes, and checks the result from two
 * sides: the global lists of files, data sets and classes, and the messages and drawing calls sent
 * out. Most tests write small text files into a scratch folder, issue a request, then drain the
 * messages with BackMessages before the next step, so that each check sees only its own traffic.
 * Scene tests either save a live scene and load it again after a reset, or write the blocks by
 * hand to reach cases that a normal save would not produce. The derived-variable tests replace the
 * calculation services with recorders.
 */
#include "model_fixture.h"

#include "server/program_name.h"

#include "link/scene_format.h"
#include "testing/record_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

using model_test::LoadScene;
using model_test::ModelTest;
using model_test::SaveScene;
using model_test::SceneFile;
using model_test::WriteDataFile;

// Base for the load and save tests. Fresh is virtual because it resets the model services, and a
// fixture that adds its own must be able to put them back.
class DataFiles : public ModelTest {
protected:
    // Nothing loaded, and the services of a test installed again.
    virtual void Fresh() {
        // The adapter is assigned after the reset, so the reset cannot undo it and later loads
        // find it in place.
        Scene::InUse()->Clear();
        model_test::ResetModelServices();
        ModelServices().makeTolixDataFile = model_test::MakeTestDataFile;
    }
    // Each string in sets describes one data set. The full path comes back because loads, messages
    // and saved scenes are compared with it.
    std::string Write(const std::string& name, const std::vector<std::string>& sets) {
        const std::string path = scratch_.file(name);
        WriteDataFile(path, sets);
        return path;
    }
    static std::vector<std::string> Statuses(const std::vector<MsgFrame_c>& frames) {
        std::vector<std::string> texts;
        for (const StatusTextMsg& status : Of<StatusTextMsg>(frames))
            texts.push_back(status.text);
        return texts;
    }
    // Names follow the order of the global list, which the tests use to check load order as well
    // as content.
    static std::vector<std::string> SetNames() {
        std::vector<std::string> names;
        const ssInfArray<DataSet*>& all = DataSet::All();
        for (int i = 0; i < all.Count(); ++i)
            names.push_back(all[i]->GetNameText());
        return names;
    }
};

TEST_F(DataFiles, ALoadRequestAnnouncesTheFileItsClassesAndSetsInOrder) {
    // Only the grid names a class, yet two class messages are expected below: a data set without a
    // class still gets one announced.
    const std::string path = Write("run.txt", {"grid temperature class=Weather", "tin mesh"});
    DataFile* file = Load(path, 7);
    ASSERT_NE(file, nullptr);
    const auto frames = BackMessages();
    // The first data set makes the global bounds box (2); the grid and the
    // mesh each make their own box (2) before they are announced. The first
    // data loaded come with the home view (34) before the load's result.
    EXPECT_EQ(Types(frames), (KindsOf<StatusTextMsg, MessageTextMsg, NewDataClassMsg, BoundsBoxMsg,
                                      BoundsBoxMsg, NewDataSetMsg, NewDataClassMsg, BoundsBoxMsg,
                                      NewDataSetMsg, ViewStateMsg, FileLoadedMsg>()));
    EXPECT_EQ(Statuses(frames), (std::vector<std::string>{"Loading"}));
    EXPECT_EQ(Texts(frames),
              (std::vector<std::string>{"quorWIN: Loading Data File " + path + "\n"}));
    const auto loaded = Of<FileLoadedMsg>(frames);
    EXPECT_EQ(loaded[0].fileId, 7);
    EXPECT_EQ(loaded[0].loaded, 1);
    EXPECT_EQ(file->GetFrontEndId(), 7);
    EXPECT_EQ(file->GetFileKind(), kFileTolix);
    EXPECT_STREQ(file->GetNameText(), path.c_str());
    EXPECT_EQ(DataFile::Loaded().Count(), 1);
    // The clip planes follow and a repaint is posted.
    EXPECT_FALSE(drawing_.CallsOf("SetProjection").empty());
    EXPECT_EQ(drawing_.CallsOf("PostEvent").back(), "PostEvent(9,0)");
}

// Each case must leave the global state as it found it. The third one matters most, as its first
// data set is sound and has already been built when the second fails, so the load has to take back
// finished work.
TEST_F(DataFiles, FailedLoadsLeaveNothingLoadedAndSayWhy) {
    const std::string notData = scratch_.file("notes.txt");
    {
        std::ofstream out(notData);
        out << "shopping list\n";
    }
    // The second data set's times go backwards: the file fails after its
    // first data set and class were built.
    const std::string badTimes =
        Write("bad.txt", {"grid good class=A times=0,1", "grid bad class=B times=2,1"});
    struct Case {
        const char* what;
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {"missing", scratch_.file("missing.txt"), "Not a data file"},
        {"not a data file", notData, "Not a data file"},
        {"bad times", badTimes, "nonascending or nonunique entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before the load, so a class created by the good data set of bad.txt and left
        // behind would show as a difference.
        const int classes = Dataclass::All().Count();
        // Without this, repaints from the previous case would still be listed and the exact
        // comparison with a single PostEvent would fail.
        drawing_.calls.clear();
        EXPECT_EQ(Load(c.path, 3), nullptr);
        const auto frames = BackMessages();
        const auto loaded = Of<FileLoadedMsg>(frames);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].loaded, 0);
        EXPECT_EQ(loaded[0].fileId, 3);
        const auto popups = Of<PopupMsg>(frames);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].text.find(c.text), std::string::npos) << popups[0].text;
        // The reason goes out before the answer, the answer is the load's last word, and the
        // load ends as any does: a repaint, which brings the status back to Ready, is posted.
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().type, FileLoadedMsg::kType);
        EXPECT_NE(Texts(frames).back().find(c.text), std::string::npos) << Texts(frames).back();
        EXPECT_EQ(drawing_.CallsOf("PostEvent"), std::vector<std::string>{"PostEvent(9,0)"});
        EXPECT_EQ(DataFile::Loaded().Count(), 0);
        EXPECT_EQ(DataSet::All().Count(), 0);
        EXPECT_EQ(Dataclass::All().Count(), classes);
        // A time line need not exist. If one does, the times of the data set that was built first
        // must be gone from it.
        if (TimeLine_c* line = GetTimeLine()) {
            EXPECT_EQ(line->EntryCount(), 0);
        }
    }
}

TEST_F(DataFiles, RequestsThatLoadNothing) {
    // An empty path does nothing at all.
    EXPECT_EQ(LoadDataFile({kFileTolix, "", 4}), nullptr);
    // No answer is sent for an empty path, unlike a failed load, which sends a FileLoadedMsg with
    // loaded set to 0.
    auto frames = BackMessages();
    EXPECT_TRUE(Of<FileLoadedMsg>(frames).empty());

    EXPECT_EQ(LoadDataFile({9, "x", 4}), nullptr);
    frames = BackMessages();
    EXPECT_EQ(Texts(frames),
              (std::vector<std::string>{"quorWIN: Unknown load sub-message type 9\n"}));
    EXPECT_EQ(drawing_.CallsOf("PostEvent").back(), "PostEvent(9,0)");

    // Maps, and data files while no adapter is installed, are refused.
    EXPECT_EQ(LoadDataFile({kFileMap, "coast.dxf", 5}), nullptr);
    // Removed only after the map request, which shows that maps are refused even with the adapter
    // installed. Each of the two requests then yields one answer and one text.
    ModelServices().makeTolixDataFile = nullptr;
    EXPECT_EQ(LoadDataFile({kFileTolix, Write("a.txt", {"grid g"}), 6}), nullptr);
    frames = BackMessages();
    const auto loaded = Of<FileLoadedMsg>(frames);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].loaded, 0);
    EXPECT_EQ(loaded[1].loaded, 0);
    EXPECT_EQ(Texts(frames).size(), 2u);
    EXPECT_EQ(DataFile::Loaded().Count(), 0);
}

// The same path is loaded twice under id 5, giving two separate DataFile objects. Unloading takes
// the earlier one, so the second moves to index 0 and the file with id 6 stays.
TEST_F(DataFiles, UnloadingRemovesTheFirstFileOfThatIdOnly) {
    const std::string path = Write("run.txt", {"grid g"});
    DataFile* first = Load(path, 5);
    DataFile* second = Load(path, 5);
    Load(Write("other.txt", {"grid h"}), 6);
    ASSERT_NE(first, second);
    EXPECT_EQ(Dataclass::All().Count(), 3);
    UnloadDataFile(kFileTolix, 5);
    ASSERT_EQ(DataFile::Loaded().Count(), 2);
    EXPECT_EQ(DataFile::Loaded()[0], second);
    UnloadDataFile(kFileTolix, 42); // no file has it
    // The kind has to match as well as the id: file 6 was loaded as kFileTolix, so this request
    // leaves it alone.
    UnloadDataFile(kFileTransform, 6);
    EXPECT_EQ(DataFile::Loaded().Count(), 2);
    BackMessages();
    // The messages of the earlier requests were drained just before, so the text compared here
    // belongs to the unknown type alone.
    UnloadDataFile(12, 6);
    EXPECT_EQ(Texts(BackMessages()),
              (std::vector<std::string>{"quorWIN: Unknown unload sub-message type 12\n"}));
    EXPECT_EQ(DataFile::Loaded().Count(), 2);
}

// The rule depends on the list and not on the match: after an unload request the user coordinate
// system goes if no file remains. Id 99 matches nothing while one file is loaded, so it stays; the
// later map request matches nothing on an empty list, and it goes.
TEST_F(DataFiles, UnloadingTheLastFileTakesTheUserCoordinateSystem) {
    SetUserCoord(1, 0, 100, 0, 50, 0, 10);
    Load(Write("run.txt", {"grid g"}), 5);
    UnloadDataFile(kFileTolix, 99);
    EXPECT_NE(GetUserCoord(), nullptr) << "a file is still loaded";
    UnloadDataFile(kFileTolix, 5);
    EXPECT_EQ(GetUserCoord(), nullptr);
    // Also when the list was empty and the id matched nothing.
    SetUserCoord(1, 0, 100, 0, 50, 0, 10);
    UnloadDataFile(kFileMap, 1);
    EXPECT_EQ(GetUserCoord(), nullptr);
}

TEST_F(DataFiles, ConfigurationAndTransformRequestsWriteAndReadTheirFiles) {
    SaveDataFile(1, "ignored");
    EXPECT_EQ(Statuses(BackMessages()), (std::vector<std::string>{"Saving", "Ready"}));

    const std::string data = Write("run.txt", {"grid g class=C times=0,60", "tin t"});
    Load(data, 1);
    const std::string scene = scratch_.file("scene.cfg");
    const std::string view = scratch_.file("view.tfm");
    SaveDataFile(kFileConfiguration, scene.c_str());
    SaveDataFile(kFileTransform, view.c_str());
    EXPECT_EQ(std::filesystem::file_size(view), 88u);
    {
        std::ifstream in(scene, std::ios::binary);
        // The marker has 13 characters, so the zeroed fourteenth byte ends the string for the
        // comparison.
        char magic[14] = {};
        in.read(magic, 13);
        EXPECT_STREQ(magic, "{Quor_Config}");
    }
    // Emptied first, so that the single file found after the load can only have come from the
    // configuration.
    UnloadAllDataFiles();
    BackMessages();

    // Loading the configuration brings the file back under a configuration id.
    EXPECT_EQ(LoadDataFile({kFileConfiguration, scene, 0}), nullptr);
    // A configuration request returns null even when it works, so success is read from the file
    // list and the ConfigurationReadMsg. The file's id comes from the configuration counter,
    // neither the 0 of the request nor the 1 it was first loaded with.
    const auto frames = BackMessages();
    ASSERT_EQ(DataFile::Loaded().Count(), 1);
    EXPECT_EQ(DataFile::Loaded()[0]->GetFrontEndId(), LastConfigFileId());
    EXPECT_STREQ(DataFile::Loaded()[0]->GetNameText(), data.c_str());
    EXPECT_EQ(Of<ConfigurationReadMsg>(frames).size(), 1u);
    EXPECT_EQ(LoadDataFile({kFileTransform, view, 0}), nullptr);
    BackMessages();

    SaveDataFile(3, "x");
    EXPECT_EQ(Texts(BackMessages()),
              (std::vector<std::string>{"quorWIN: Unknown save sub-message type 3\n"}));
    EXPECT_EQ(std::string(CurrentStatusText()), "Ready");
}

// DepthRange returns how many boxes it took in. With the frame forgotten and nothing loaded that
// is 0, two data sets make 2, and a coordinate frame makes 3.
TEST_F(DataFiles, TheScenesBoxesAreTheFrameAndTheDataSetsBounds) {
    float low[3], high[3];
    ForgetCoordFrame();
    EXPECT_EQ(DepthRange(low, high), 0);
    Load(Write("run.txt", {"grid g", "tin t"}), 1);
    EXPECT_EQ(DepthRange(low, high), 2);
    // Constructing the frame is enough for it to be counted; it must stay in scope for the checks
    // that follow.
    CoordCart_c cart(0, 100, 0, 50, 0, 10);
    EXPECT_EQ(DepthRange(low, high), 3);
    // A map that has no bounds yet is left out.
    MapDataSet map("coast", nullptr, nullptr);
    EXPECT_EQ(DepthRange(low, high), 3);
}

TEST_F(DataFiles, ASavedSceneLoadsItsFilesWithConfigurationIds) {
    const std::string a = Write("a.txt", {"grid g class=C"});
    const std::string b = Write("b.txt", {"tin t"});
    Load(a, 1);
    Load(b, 2);
    const std::string scene = scratch_.file("scene.cfg");
    SaveScene(scene);
    Fresh();
    BackMessages();

    // Read at run time because the counter may have moved already. If it stands at 10000, the two
    // files get 10001 and 10002, and the second load of the same scene goes on with 10003 and
    // 10004.
    const int32_t before = LastConfigFileId();
    EXPECT_GE(before, 10000);
    // LoadScene returns the error flag, so false means that the scene was read without trouble.
    EXPECT_FALSE(LoadScene(scene));
    ASSERT_EQ(DataFile::Loaded().Count(), 2);
    EXPECT_EQ(DataFile::Loaded()[0]->GetFrontEndId(), before + 1);
    EXPECT_EQ(DataFile::Loaded()[1]->GetFrontEndId(), before + 2);
    EXPECT_STREQ(DataFile::Loaded()[1]->GetNameText(), b.c_str());
    const auto frames = BackMessages();
    const auto listed = Of<FileListedMsg>(frames);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].fileId, before + 1);
    EXPECT_EQ(listed[0].path, a);
    const std::vector<std::string> texts = Texts(frames);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Loading '" + a + "' Id = " + std::to_string(before + 1) + "\n"),
              texts.end());
    // A second configuration goes on counting.
    EXPECT_FALSE(LoadScene(scene));
    // Loading a scene adds to what is loaded and replaces nothing, so index 3 is the second copy
    // of b.txt and each data set name appears twice.
    EXPECT_EQ(DataFile::Loaded()[3]->GetFrontEndId(), before + 4);
    EXPECT_EQ(SetNames(), (std::vector<std::string>{"g", "t", "g", "t"}));
}

TEST_F(DataFiles, ASceneMovedWithItsDataFindsThemBesideIt) {
    const std::filesystem::path moved = scratch_.path() / "moved";
    std::filesystem::create_directory(moved);
    // The stored path names another machine's folder, with backslashes.
    const std::string scene = (moved / "scene.cfg").string();
    {
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(scene.c_str()), 1);
        // The value returned by WriteBlockStart has to be handed to the matching WriteBlockEnd.
        const int counter = file.WriteBlockStart(kDataFileBlock, kFileTolix);
        // Only the last part, run.txt, is kept when the file is looked for beside the
        // configuration. The search for it must accept backslashes on any platform. The record's
        // size includes the terminating zero, as sizeof counts it.
        const char stored[] = "D:\\runs\\march\\run.txt";
        file.WriteRecord(data_file::Path, RecordBytes, sizeof stored, stored);
        file.WriteBlockEnd(kDataFileBlock, kFileTolix, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    WriteDataFile((moved / "run.txt").string(), {"grid g"});
    EXPECT_FALSE(LoadScene(scene));
    ASSERT_EQ(DataFile::Loaded().Count(), 1);
    // The folder of the configuration joined with the stored file name by
    // the folder's own separator.
    const std::string name = DataFile::Loaded()[0]->GetNameText();
    EXPECT_EQ(name, (moved / "run.txt").string());
}

TEST_F(DataFiles, AFileThatFailsStopsItsBlockButNotTheScene) {
    // The first block names a file that is gone, and holds its data set's
    // block; the second names a file that loads.
    const std::string second = Write("second.txt", {"tin t"});
    const std::string scene = scratch_.file("scene.cfg");
    {
        SceneFile file;
        ASSERT_EQ(file.OpenWrite(scene.c_str()), 1);
        const std::string gone = scratch_.file("gone.txt");
        // Both blocks have the same shape and differ only in the path. The inner block must be
        // closed before the outer one, each with its own counter.
        for (const std::string& path : {gone, second}) {
            const int counter = file.WriteBlockStart(kDataFileBlock, kFileTolix);
            file.WriteRecord(data_file::Path, RecordBytes, static_cast<int>(path.size() + 1),
                             path.c_str());
            const auto gridded = static_cast<int32_t>(DataSetKind::Gridded);
            const int inner = file.WriteBlockStart(kDataSetDerivedBlock, gridded);
            file.WriteRecord(data_set::Name, RecordBytes, 2, "g");
            file.WriteBlockEnd(kDataSetDerivedBlock, gridded, inner);
            file.WriteBlockEnd(kDataFileBlock, kFileTolix, counter);
        }
        ASSERT_EQ(file.Close(), 1);
    }
    // One failed file is enough to set the flag, although the block after it is still read and its
    // data set t is loaded.
    EXPECT_TRUE(LoadScene(scene)) << "the error flag is set";
    const std::vector<std::string> texts = Texts(BackMessages());
    // The data-set block has no loaded file to belong to, which is why the message prints a null
    // file pointer.
    EXPECT_NE(
        std::find(texts.begin(), texts.end(),
                  "Unable to process data set information from " + scene + ". FilePtr = 0x0\n"),
        texts.end());
    EXPECT_EQ(SetNames(), (std::vector<std::string>{"t"}));
}

// The derived-variable runs of the tests: what was queued, and the runs.
std::vector<std::string> pending;
// Both variables are shared with the service hooks, which capture nothing. They outlive a single
// test, so InstallRuns has to clear them.
int runs = 0;

// Swaps the derived-variable services for recorders, so the tests see which definitions were
// queued, for which data set, and how often a run was started, without computing anything.
class DerivedBlocks : public DataFiles {
protected:
    void SetUp() override {
        DataFiles::SetUp();
        InstallRuns();
    }
    // The base version resets the services, so the recorders must be installed after it; in the
    // other order they would be lost.
    void Fresh() override {
        DataFiles::Fresh();
        InstallRuns();
    }
    static void InstallRuns() {
        pending.clear();
        runs = 0;
        // The data set's name and the word scalar or vector go in front of the definition, so one
        // comparison covers the target, the kind and the order of queueing.
        ModelServices().addPendingScalar = [](DataSet* set, const char* text) {
            pending.push_back(std::string(set->GetNameText()) + " scalar " + text);
        };
        ModelServices().addPendingVector = [](DataSet* set, const char* text) {
            pending.push_back(std::string(set->GetNameText()) + " vector " + text);
        };
        ModelServices().runPending = [] {
            ++runs;
            return 0;
        };
    }

    // A scene of one data-file block for the file, holding one data-set
    // block with the given name, kind and definitions.
    std::string HandScene(const std::string& dataPath, const char* name, DataSetKind dataSetKind,
                          bool endBlock = true) {
        // Written twice, once as the subtype of the inner block and once as its Kind record, so
        // the two agree.
        const auto kind = static_cast<int32_t>(dataSetKind);
        const std::string scene = scratch_.file("hand.cfg");
        SceneFile file;
        EXPECT_EQ(file.OpenWrite(scene.c_str()), 1);
        const int counter = file.WriteBlockStart(kDataFileBlock, kFileTolix);
        file.WriteRecord(data_file::Path, RecordBytes, static_cast<int>(dataPath.size() + 1),
                         dataPath.c_str());
        const int inner = file.WriteBlockStart(kDataSetDerivedBlock, kind);
        file.WriteRecord(data_set::Name, RecordBytes, static_cast<int>(std::strlen(name) + 1),
                         name);
        file.WriteRecord(data_set::Kind, RecordInt32, 4, &kind);
        const char scalar[] = "S = T + 1";
        file.WriteRecord(data_set::DerivedScalar, RecordBytes, sizeof scalar, scalar);
        // A file cut short ends in the middle of the data-set block.
        if (endBlock) {
            // Leaving out the inner end requires leaving out the outer one too, since the file is
            // meant to stop inside the inner block. Closing the file still succeeds.
            file.WriteBlockEnd(kDataSetDerivedBlock, kind, inner);
            file.WriteBlockEnd(kDataFileBlock, kFileTolix, counter);
        }
        EXPECT_EQ(file.Close(), 1);
        return scene;
    }
};

// Only definitions with text are saved: D and V come back as queued entries, while E, with an
// empty definition, does not. T and w come from the data file itself and are not queued either.
TEST_F(DerivedBlocks, SavedDefinitionsAreQueuedForTheirDataSetAndRun) {
    const std::string path = Write("run.txt", {"grid g scalars=T vectors=w", "grid h"});
    Load(path, 1);
    DataSet* g = DataSet::All()[0];
    g->Scalars().Append(new DataScalar(3, "D", "", "", 1, "D = T * 2", 0, 1));
    g->Scalars().Append(new DataScalar(4, "E", "", "", 1, "", 0, 1)); // nothing to save
    auto* vector = new DataVector(5, "V", 1, "V = w * 2", 1);
    g->Vectors().Append(vector);
    const std::string scene = scratch_.file("scene.cfg");
    SaveScene(scene);
    Fresh();
    EXPECT_FALSE(LoadScene(scene));
    EXPECT_EQ(pending, (std::vector<std::string>{"g scalar D = T * 2", "g vector V = w * 2"}));
    // One run per data-set block, the second block having no definitions.
    EXPECT_EQ(runs, 2);
}

TEST_F(DerivedBlocks, DefinitionsWithoutTheirDataSetAreReported) {
    const std::string path = Write("run.txt", {"grid g", "tin t"});
    struct Case {
        const char* what;
        const char* name;
        DataSetKind kind;
        bool endBlock;
        const char* message;
    };
    // A definition finds its target only if both name and kind match. In the second row g exists
    // but is gridded, so asking for a TIN fails just as an unknown name does. The third row has
    // the right target and lacks only the block ends.
    const Case cases[] = {
        {"unknown name", "nothing", DataSetKind::Gridded, true,
         "Unable to find correct data set for derived scalar defined in "},
        {"other kind", "g", DataSetKind::TIN, true,
         "Unable to find correct data set for derived scalar defined in "},
        {"no block end", "g", DataSetKind::Gridded, false,
         "is corupt. Expected endcode not found.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's file, so the count of 1 below belongs to this scene.
        Fresh();
        const std::string scene = HandScene(path, c.name, c.kind, c.endBlock);
        BackMessages();
        EXPECT_TRUE(LoadScene(scene));
        bool found = false;
        // The wanted message may be anywhere among the load's other texts, so each one is
        // searched.
        for (const std::string& text : Texts(BackMessages()))
            found |= text.find(c.message) != std::string::npos;
        EXPECT_TRUE(found);
        // The data file itself stays loaded; only its definitions are in trouble.
        EXPECT_EQ(DataFile::Loaded().Count(), 1);
    }
    // The data set of the right name in another loaded file is not taken.
    Fresh();
    Load(Write("earlier.txt", {"grid g"}), 1);
    // A gridded g is loaded from earlier.txt, but the block belongs to later.txt, which holds only
    // k. The search must stay within the block's own file, or the definition would be attached to
    // unrelated data.
    EXPECT_TRUE(LoadScene(HandScene(Write("later.txt", {"grid k"}), "g", DataSetKind::Gridded)));
    EXPECT_TRUE(pending.empty());
}

} // namespace
