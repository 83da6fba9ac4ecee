// A data file's scheme files are looked for where the data file and its paths are: a program
// working in another folder that holds files of the same names (another run of the same model)
// never reads, renames or writes those.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "frame_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 3;
constexpr const char* kDecoyBytes = "another run's file, not netCDF at all";

// Works in the folder for the test's length.
class InFolder {
  public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(previous_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    fs::path previous_;
};

struct FilesFound : FrameFixture {
    // The test grid written over several data files (a small file size breaks them), with its
    // max/min file, and closed.
    void WriteClosed() {
        TXGrid* grid = Define(4.0f);
        ASSERT_NE(grid, nullptr);
        for (int f = 0; f < kFrames; ++f)
            WriteFrame(grid, f);
        dataSet.reset();
    }

    // A folder beside the data file's that holds a file of the same name and other bytes for
    // each of the data file's scheme files; the names and their bytes.
    std::map<std::string, std::string> MakeDecoys(const std::string& folderName) {
        fs::create_directories(path(folderName));
        std::map<std::string, std::string> decoys;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name.rfind("Model", 0) == 0)
                continue;
            std::ofstream(path(folderName + "/" + name)) << kDecoyBytes;
            decoys[name] = kDecoyBytes;
        }
        return decoys;
    }

    // The decoys as they are now, to compare with what was made.
    std::map<std::string, std::string> DecoysNow(const std::string& folderName) {
        std::map<std::string, std::string> now;
        for (const fs::directory_entry& entry : fs::directory_iterator(path(folderName)))
            now[entry.path().filename().string()] = fileBytes(entry.path().string());
        return now;
    }
};

TEST_F(FilesFound, AReaderInAFolderOfSameNamedFilesReadsTheDataFilesOwn) {
    WriteClosed();
    const auto decoys = MakeDecoys("other-run");
    // The grid's base file, its frames' files and its max/min file all have a decoy.
    ASSERT_GE(decoys.size(), 3u);
    {
        const InFolder working(path("other-run"));
        TXScheme* scheme = OpenReader();
        ASSERT_NE(scheme, nullptr) << latestMessage(readerSet->err);
        ExpectFrames(scheme, kFrames);
        float max = 0.0f, min = 0.0f;
        ASSERT_EQ(scheme->GetGlobalMaxMin("Temp", &max, &min), 1) << latestMessage(scheme->err);
        EXPECT_GT(max, min);
        readerSet.reset();
        // A rename moves the data file's own files, never the working folder's.
        TXDataSet writer(header.c_str(), 1);
        TXScheme* written = writer.OpenScheme("Field", 1);
        ASSERT_NE(written, nullptr) << latestMessage(writer.err);
        char newName[] = "Renamed";
        ASSERT_EQ(written->Rename(newName, -1), 1) << latestMessage(written->err);
    }
    EXPECT_EQ(DecoysNow("other-run"), decoys);
}

TEST_F(FilesFound, ADataFileNamedRelativelyIsReadFromItsOwnFolderAndFromAbove) {
    WriteClosed();
    // A copy of the data file in a folder below, opened from here by a relative name, while the
    // files here are another run's of the same names.
    fs::create_directories(path("run"));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), path("run/" + entry.path().filename().string()));
    const std::string headerName = fs::path(header).filename().string();
    ASSERT_FALSE(MakeDecoys(".").empty());
    struct Case {
        const char* what;
        std::string workIn;
        std::string opened;
    };
    const Case cases[] = {
        {"from its own folder", path("run"), headerName},
        {"from the folder above", dir.path(), "run/" + headerName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InFolder working(c.workIn);
        TXDataSet reader(c.opened.c_str(), 2);
        TXScheme* scheme = reader.OpenScheme("Field", 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
        ExpectFrames(scheme, kFrames);
    }
}

TEST_F(FilesFound, ASchemeWhoseFilesLieInAPathOfTheirOwnIsReadFromThere) {
    // The scheme is entered with a folder of its own, which the data file keeps as a path:
    // absolute, and relative to the data file's folder.
    fs::create_directories(path("elsewhere"));
    fs::create_directories(path("beside"));
    struct Case {
        const char* scheme;
        std::string fileName;
    };
    const Case cases[] = {
        {"Far", path("elsewhere") + "/Far"},
        {"Near", "beside/Near"},
    };
    for (const Case& c : cases) {
        char file[TXDataSet::ScratchTextSize];
        std::snprintf(file, sizeof file, "%s", c.fileName.c_str());
        {
            const InFolder working(dir.path());
            auto* grid = dynamic_cast<TXGrid*>(dataSet->CreateGrid(
                c.scheme, file, "Atmosphere", NX, NY, 1, "Test source", "Test model"));
            ASSERT_NE(grid, nullptr) << latestMessage(dataSet->err);
            ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
            ASSERT_EQ(grid->DefineScalar("Temp", nullptr, "K", nullptr, 1), 3);
            ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
            ASSERT_EQ(grid->StartFrameWrite(-1), 1);
            ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0,
                                             field(temperature, 0).data()),
                      1);
            ASSERT_EQ(grid->SetTimeStamp(60.0), 1);
            ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
        }
    }
    dataSet.reset();
    // Both schemes' files are where they were entered, and a decoy of each in the working
    // folder.
    fs::create_directories(path("work"));
    for (const char* folder : {"elsewhere", "beside"})
        for (const fs::directory_entry& entry : fs::directory_iterator(path(folder)))
            std::ofstream(path("work/" + entry.path().filename().string())) << kDecoyBytes;
    ASSERT_FALSE(fs::is_empty(path("work")));

    const InFolder working(path("work"));
    TXDataSet reader(header.c_str(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        TXScheme* scheme = reader.OpenScheme(c.scheme, 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
        ASSERT_EQ(scheme->NumFrames(), 1);
        ASSERT_EQ(scheme->ReadFrame(0, 2), 1) << latestMessage(scheme->err);
        std::vector<float> got(NX * NY);
        ASSERT_EQ(scheme->GetVarAsScalar(scheme->GetVarID("Temp", ~0u), 0, -9, 0, -9, 0, 0,
                                         got.data()),
                  1)
            << latestMessage(scheme->err);
        EXPECT_EQ(got, field(temperature, 0));
    }
}

} // namespace
