// Data files that cannot be read as their scheme promises, as a full disk, a broken copy, an
// interrupted download or a user leave them: cut short, gone, a FIFO, a folder or a link loop in
// their place, or in a path longer than the lookup once took.  Each is told with the file's
// name, through the scheme's error stack and the flat functions' error text; whatever the files
// hold whole is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "frame_fixture.h"
#include "tolix/file_names.h"
#include "tolix/record_layout.h"
#include "tolix/tolixc.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFramesWritten = 4;

int64_t lengthOf(const std::string& file) {
    return static_cast<int64_t>(fs::file_size(file));
}

std::string cutShort(const std::string& file, int frame) {
    return fs::path(file).filename().string() + " is cut short: frame " + std::to_string(frame) +
           " lies past its end";
}

// How a data file that is in none of the data set's folders is named: with the folder it was
// looked for in.
std::string notFound(const std::string& place) {
    return "Unable to find " + fs::path(place).filename().string() + " in " +
           fs::path(place).parent_path().lexically_normal().string();
}

// A stored path in the file system's form.
std::string nativeForm(std::string stored) {
    for (char& c : stored)
        if (c == '\\')
            c = '/';
    return stored;
}

// The Temp values of the scheme's current read frame, or the error that refused them.
std::vector<float> readTemp(TXScheme* scheme, std::string& refusal) {
    std::vector<float> got(NX * NY);
    if (scheme->GetVarAsScalar(scheme->GetVarID("Temp", ~0u), 0, -9, 0, -9, 0, 0, got.data()) != 1)
        refusal = DataFileFixture::latestMessage(scheme->err);
    return got;
}

std::vector<float> writtenTemp(int frame) {
    std::vector<float> want = field(temperature, frame);
    if (frame == 1)
        want[5] = 9.96921e36f;
    return want;
}

// How a case is cut: where in the data file's records the file ends, and how many frames lie
// wholly before that end.
struct Cut {
    const char* where;
    // The file's new length from where its records begin and the length of one record.
    int64_t (*length)(int64_t begin, int64_t record);
    int framesKept;
};

// A netCDF format the data file is copied into before it is cut: null keeps the library's own.
struct Format {
    const char* name;
    const char* nccopyKind;
};

void PrintTo(const Cut& cut, std::ostream* out) {
    *out << cut.where;
}
void PrintTo(const Format& format, std::ostream* out) {
    *out << format.name;
}

const Cut kCuts[] = {
    {"inside the first record", [](int64_t begin, int64_t record) { return begin + record / 2; },
     0},
    {"between two records", [](int64_t begin, int64_t record) { return begin + 2 * record; }, 2},
    {"inside the last record",
     [](int64_t begin, int64_t record) {
         return begin + (kFramesWritten - 1) * record + record / 2;
     },
     kFramesWritten - 1},
};
const Format kFormats[] = {
    {"classic", nullptr}, {"64-bit offset", "64-bit offset"}, {"64-bit data", "cdf5"}};

struct CutDataFile : FrameFixture, testing::WithParamInterface<std::tuple<Format, Cut>> {
    // The test grid of kFramesWritten frames in one data file, written and closed; its base file,
    // and where the file's records begin and how long one is.  A closed file of netCDF's classic
    // formats holds its records whole, so each frame lengthens it by one record.
    std::string WriteClosed(int64_t& begin, int64_t& record) {
        TXGrid* grid = Define(0.0f);
        EXPECT_NE(grid, nullptr);
        if (grid == nullptr)
            return {};
        const std::string file = BaseFile(grid);
        std::vector<int64_t> lengths;
        for (int f = 0; f < kFramesWritten; ++f) {
            WriteFrame(grid, f);
            lengths.push_back(lengthOf(file));
        }
        dataSet.reset();
        record = lengths[kFramesWritten - 1] - lengths[kFramesWritten - 2];
        EXPECT_EQ(lengths[kFramesWritten - 2] - lengths[kFramesWritten - 3], record);
        EXPECT_EQ(lengthOf(file), lengths[kFramesWritten - 1]);
        begin = lengthOf(file) - kFramesWritten * record;
        return file;
    }
};

TEST_P(CutDataFile, FramesInsideAreReadAndThosePastTheEndAreRefusedByName) {
    const auto& [format, cut] = GetParam();
    int64_t begin = 0, record = 0;
    const std::string file = WriteClosed(begin, record);
    ASSERT_FALSE(file.empty());
    if (format.nccopyKind != nullptr) {
        const auto copied = quor_test::runCommand("nccopy -k '" + std::string(format.nccopyKind) +
                                                  "' '" + file + "' '" + file + ".copy' 2>&1");
        ASSERT_EQ(copied.status, 0) << copied.output;
        fs::rename(file + ".copy", file);
        // The records keep their length; they begin where the new header ends.
        begin = lengthOf(file) - kFramesWritten * record;
    }
    fs::resize_file(file, static_cast<uintmax_t>(cut.length(begin, record)));

    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
    ASSERT_EQ(reader->NumFrames(), kFramesWritten);
    for (int f = 0; f < kFramesWritten; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        reader->err.KillErr(-9);
        std::string refusal;
        if (f < cut.framesKept) {
            ASSERT_EQ(reader->ReadFrame(f, 2), 1) << latestMessage(reader->err);
            EXPECT_EQ(readTemp(reader, refusal), writtenTemp(f)) << refusal;
            EXPECT_EQ(reader->err.Is_Err(), 0) << latestMessage(reader->err);
            continue;
        }
        EXPECT_EQ(reader->ReadFrame(f, 2), -1);
        EXPECT_EQ(latestMessage(reader->err), cutShort(file, f));
        // A caller that reads on is refused with the same words, never given zeros.
        readTemp(reader, refusal);
        EXPECT_EQ(refusal, cutShort(file, f));
    }
    // The frames inside are read again after a refusal.
    if (cut.framesKept > 0) {
        ASSERT_EQ(reader->ReadFrame(0, 2), 1) << latestMessage(reader->err);
        std::string refusal;
        EXPECT_EQ(readTemp(reader, refusal), writtenTemp(0)) << refusal;
    }

    // The flat functions answer -1 and give the words in their error text.
    InitializeTolix();
    int set = -1, scheme = -1;
    ASSERT_EQ(mOpenDataFile(header.c_str(), 0, &set), 1) << mGetError();
    ASSERT_EQ(mOpenScheme(set, "Field", &scheme), 1) << mGetError();
    for (int f = 0; f < kFramesWritten; ++f) {
        SCOPED_TRACE("flat, frame " + std::to_string(f));
        std::vector<float> got(NX * NY);
        if (f < cut.framesKept) {
            EXPECT_EQ(mSetReadFrame(scheme, f), 1) << mGetError();
            EXPECT_EQ(mGetScalar(scheme, "Temp", 0, -9, 0, -9, 0, 0, got.data()), 1) << mGetError();
            EXPECT_EQ(got, writtenTemp(f));
            continue;
        }
        EXPECT_EQ(mSetReadFrame(scheme, f), -1);
        EXPECT_NE(std::string(mGetError()).find(cutShort(file, f)), std::string::npos)
            << mGetError();
        EXPECT_EQ(mGetScalar(scheme, "Temp", 0, -9, 0, -9, 0, 0, got.data()), -1);
        EXPECT_NE(std::string(mGetError()).find(cutShort(file, f)), std::string::npos)
            << mGetError();
    }
    mCloseDataSet(set);
}

INSTANTIATE_TEST_SUITE_P(CutsAndFormats, CutDataFile,
                         testing::Combine(testing::ValuesIn(kFormats), testing::ValuesIn(kCuts)),
                         [](const testing::TestParamInfo<CutDataFile::ParamType>& info) {
                             std::string name = std::string(std::get<0>(info.param).name) + " " +
                                                std::get<1>(info.param).where;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

using FollowedDataFile = FrameFixture;

// A model between two writes has told netCDF of a record that it has not written yet (a writer
// that does not fill new records first): the data file's header promises more than the file
// holds.  The frames the model has published are read all the same, and the next one once it is
// published.
TEST_F(FollowedDataFile, AWriterBetweenTwoFramesIsNotRefused) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    WriteFrame(grid, 1);
    const std::string file = BaseFile(grid);
    // The record count, after the format's magic, as a writer starting a third record sets it.
    {
        std::fstream header(file, std::ios::in | std::ios::out | std::ios::binary);
        char count[4] = {};
        header.seekg(4);
        header.read(count, 4);
        ASSERT_EQ(count[3], 2);
        count[3] = 3;
        header.seekp(4);
        header.write(count, 4);
    }

    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
    ASSERT_EQ(reader->NumFrames(), 2);
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(reader->ReadFrame(f, 2), 1) << latestMessage(reader->err);
        std::string refusal;
        EXPECT_EQ(readTemp(reader, refusal), writtenTemp(f)) << refusal;
    }
    EXPECT_EQ(reader->err.Is_Err(), 0) << latestMessage(reader->err);

    WriteFrame(grid, 2);
    ASSERT_EQ(reader->ReadFrame(2, 2), 1) << latestMessage(reader->err);
    std::string refusal;
    EXPECT_EQ(readTemp(reader, refusal), writtenTemp(2)) << refusal;
    EXPECT_EQ(reader->err.Is_Err(), 0) << latestMessage(reader->err);
}

// The test grid over one data file per frame, with its max/min file, and closed.
struct DataFilesInPlace : FrameFixture {
    // The files of the scheme: data file n (from 0) and the max/min file.
    std::string DataFile(int n) {
        char name[TX_FILE_NAME_SIZE];
        FormatSchemeFileName(name, 1, "Field", 0, n, nullptr, TXLibraryFormatVersion);
        return path(name);
    }
    std::string MaxMinFile() {
        char name[TX_FILE_NAME_SIZE];
        FormatSchemeFileName(name, 1, "Field", 0, -2, nullptr, TXLibraryFormatVersion);
        return path(name);
    }
    void WriteClosed() {
        TXGrid* grid = Define(1.0f);
        ASSERT_NE(grid, nullptr);
        for (int f = 0; f < kFramesWritten; ++f)
            WriteFrame(grid, f);
        dataSet.reset();
        for (int n = 0; n < kFramesWritten; ++n)
            ASSERT_TRUE(fs::is_regular_file(DataFile(n))) << DataFile(n);
        ASSERT_TRUE(fs::is_regular_file(MaxMinFile()));
    }
};

// A FIFO that nobody writes to, a folder or a link loop where a data file or the max/min file
// should be: the library never waits on it.  A data file in its place leaves its frames refused
// with the reason, the other frames read; the max/min file's place leaves the scheme without one.
// Each case runs in a child process that an alarm ends, so that a wait fails the test at once.
TEST_F(DataFilesInPlace, AFifoAFolderOrALinkLoopIsRefusedWithoutWaiting) {
    WriteClosed();
    struct Case {
        const char* what;
        void (*make)(const std::string& place);
        const char* said; // after the file's name; null: not found
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& place) { ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0); },
         " is a FIFO, not a data file"},
        {"folder", [](const std::string& place) { fs::create_directory(place); },
         " is a directory, not a data file"},
        {"link loop",
         [](const std::string& place) {
             fs::create_symlink(fs::path(place).filename().string() + ".loop", place);
             fs::create_symlink(fs::path(place).filename(), place + ".loop");
         },
         " is a loop of symbolic links, not a data file"},
        {"link to nothing",
         [](const std::string& place) {
             fs::create_symlink(fs::path(place).filename().string() + ".gone", place);
         },
         nullptr},
    };
    const std::string kept = path("kept");
    for (const Case& c : cases) {
        for (const std::string& place : {DataFile(2), MaxMinFile()}) {
            SCOPED_TRACE(std::string(c.what) + " in place of " + place);
            fs::rename(place, kept);
            c.make(place);
            const std::string name = fs::path(place).filename().string();
            const std::string refusal = c.said != nullptr ? name + c.said : notFound(place);
            const bool dataFile = place == DataFile(2);
            const int status = inChild([&]() {
                ::alarm(30);
                TXScheme* reader = OpenReader();
                if (reader == nullptr)
                    return 1;
                for (int f = 0; f < kFramesWritten; ++f) {
                    reader->err.KillErr(-9);
                    const int read = reader->ReadFrame(f, 2);
                    std::string said;
                    const std::vector<float> got = readTemp(reader, said);
                    if (dataFile && f == 2) {
                        if (read != -1 || latestMessage(reader->err) != refusal)
                            return 2;
                    } else if (read != 1 || got != writtenTemp(f)) {
                        return 3;
                    }
                }
                float max = 0.0f, min = 0.0f;
                const bool maxMin =
                    reader->GetGlobalMaxMin(reader->GetVarID("Temp", ~0u), &max, &min) == 1;
                if (maxMin != dataFile)
                    return 4;
                // A max/min file in the place that cannot be read is told with the reason.
                const std::string maxMinRefusal =
                    !dataFile && c.said != nullptr ? refusal : std::string();
                return reader->GetMaxMinRefusal() == maxMinRefusal ? 0 : 5;
            });
            EXPECT_EQ(status, 0) << "1: no scheme, 2: the frame not refused with \"" << refusal
                                 << "\", 3: another frame not read, 4: max/min, 5: the max/min "
                                 << "file's refusal, " << 100 + SIGALRM << ": the library waited";
            fs::remove(place + ".loop");
            fs::remove(place);
            fs::rename(kept, place);
        }
    }
}

// A data file that is gone is named by the scheme, on reading its frame and each read of it
// after, and by the flat functions' error text.
TEST_F(DataFilesInPlace, AGoneDataFileIsNamed) {
    WriteClosed();
    fs::remove(DataFile(2));
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
    const std::string gone = notFound(DataFile(2));
    EXPECT_EQ(reader->ReadFrame(2, 2), -1);
    EXPECT_EQ(latestMessage(reader->err), gone);
    std::string refusal;
    readTemp(reader, refusal);
    EXPECT_EQ(refusal, gone);
    ASSERT_EQ(reader->ReadFrame(3, 2), 1) << latestMessage(reader->err);
    EXPECT_EQ(readTemp(reader, refusal), writtenTemp(3)) << refusal;

    InitializeTolix();
    int set = -1, scheme = -1;
    ASSERT_EQ(mOpenDataFile(header.c_str(), 0, &set), 1) << mGetError();
    ASSERT_EQ(mOpenScheme(set, "Field", &scheme), 1) << mGetError();
    std::vector<float> got(NX * NY);
    // The flat functions' text holds 80 characters: the file's name, and the folder as far as
    // it goes.
    const std::string named = gone.substr(0, gone.find(" in ") + 4);
    EXPECT_EQ(mSetReadFrame(scheme, 2), -1);
    EXPECT_NE(std::string(mGetError()).find(named), std::string::npos) << mGetError();
    EXPECT_EQ(mGetScalar(scheme, "Temp", 0, -9, 0, -9, 0, 0, got.data()), -1);
    EXPECT_NE(std::string(mGetError()).find(named), std::string::npos) << mGetError();
    mCloseDataSet(set);
}

// Every reason left on an error stack, newest first, one a line.
std::string allMessages(const TXErr& stack) {
    std::string all;
    for (int i = stack.Is_Err() - 1; i >= 0; --i) {
        char text[TXErrMessageBufferSize] = {};
        stack.GetErr(text, nullptr, nullptr, nullptr, i);
        all += std::string(text) + "\n";
    }
    return all;
}

// A scheme whose first data file is gone is told with that file and the folder it was looked
// for in.  The name the data set's own header name would give a scheme file (looked for too, as
// files renamed with their header are) is no reason of the scheme's and is not told.
TEST_F(DataFilesInPlace, AGoneFirstDataFileIsNamedWithWhereItWasLookedFor) {
    WriteClosed();
    fs::remove(DataFile(0));
    readerSet = std::make_unique<TXDataSet>(header.c_str(), 2);
    ASSERT_EQ(readerSet->Is_Valid(), 1) << latestMessage(readerSet->err);
    TXGrid reader;
    EXPECT_EQ(readerSet->OpenScheme(0, &reader, -1), -1);
    const std::string reasons = allMessages(reader.err) + allMessages(readerSet->err);
    EXPECT_NE(reasons.find(notFound(DataFile(0)) + "\n"), std::string::npos) << reasons;
    char guessed[TX_FILE_NAME_SIZE];
    FormatSchemeFileName(guessed, 1, "Model", 0, 0, nullptr, TXLibraryFormatVersion);
    EXPECT_EQ(reasons.find(guessed), std::string::npos) << reasons;
}

// The first data file cut inside the values that serve every frame, its locations: its frame
// and each read of its locations is refused as the locations cut short, not as a frame past the
// file's end; a frame of another file, which holds the locations too, is read.
TEST_F(DataFilesInPlace, AFirstDataFileCutInsideItsLocationsIsToldSo) {
    WriteClosed();
    const std::string first = DataFile(0);
    const int fd = ::open(first.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::optional<int64_t> fixedEnd = TXReadFixedDataEnd(fd);
    ::close(fd);
    ASSERT_TRUE(fixedEnd);
    fs::resize_file(first, static_cast<uintmax_t>(*fixedEnd - 4));
    const std::string said = fs::path(first).filename().string() +
                             " is cut short: the scheme's locations lie past its end";

    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
    EXPECT_EQ(reader->ReadFrame(0, 2), -1);
    EXPECT_EQ(latestMessage(reader->err), said);
    EXPECT_EQ(reader->GetFrameCutShortIn(), "");
    std::vector<float> x(NX * NY), y(NX * NY), z(NX * NY);
    reader->err.KillErr(-9);
    EXPECT_EQ(reader->GetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), -1);
    EXPECT_EQ(latestMessage(reader->err), said);

    reader->err.KillErr(-9);
    ASSERT_EQ(reader->ReadFrame(2, 2), 1) << latestMessage(reader->err);
    std::string refusal;
    EXPECT_EQ(readTemp(reader, refusal), writtenTemp(2)) << refusal;
    EXPECT_EQ(reader->GetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), 1)
        << latestMessage(reader->err);
    EXPECT_EQ(x[NX + 1], 1000.0f);
}

// The first data file cut where its records begin, its locations whole: its frame is refused
// with its own number, but the locations, which belong to no frame, are read at that frame as at
// any other, by the objects and by the C entry points; the frames of the other files are read.
TEST_F(DataFilesInPlace, AFirstDataFileCutWhereItsFramesBeginKeepsItsLocations) {
    WriteClosed();
    const std::string first = DataFile(0);
    const int fd = ::open(first.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::optional<TXRecordLayout> records = TXReadRecordLayout(fd);
    ::close(fd);
    ASSERT_TRUE(records);
    fs::resize_file(first, static_cast<uintmax_t>(records->begin));

    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
    std::vector<float> x(NX * NY), y(NX * NY), z(NX * NY);
    for (const int f : {0, 1, 0}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        reader->err.KillErr(-9);
        std::string refusal;
        if (f == 0) {
            EXPECT_EQ(reader->ReadFrame(f, 2), -1);
            EXPECT_EQ(latestMessage(reader->err), cutShort(first, 0));
            readTemp(reader, refusal);
            EXPECT_EQ(refusal, cutShort(first, 0));
            reader->err.KillErr(-9);
        } else {
            ASSERT_EQ(reader->ReadFrame(f, 2), 1) << latestMessage(reader->err);
            EXPECT_EQ(readTemp(reader, refusal), writtenTemp(f)) << refusal;
        }
        std::fill(x.begin(), x.end(), 0.0f);
        EXPECT_EQ(reader->GetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), 1)
            << latestMessage(reader->err);
        EXPECT_EQ(reader->err.Is_Err(), 0) << latestMessage(reader->err);
        EXPECT_EQ(x[NX + 2], 2000.0f);
        EXPECT_EQ(y[NX + 2], 500.0f);
    }

    InitializeTolix();
    int set = -1, scheme = -1;
    ASSERT_EQ(mOpenDataFile(header.c_str(), 0, &set), 1) << mGetError();
    ASSERT_EQ(mOpenScheme(set, "Field", &scheme), 1) << mGetError();
    EXPECT_EQ(mSetReadFrame(scheme, 0), -1);
    EXPECT_NE(std::string(mGetError()).find(cutShort(first, 0)), std::string::npos) << mGetError();
    std::fill(x.begin(), x.end(), 0.0f);
    EXPECT_EQ(mGetXYZLocations(scheme, 0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), 1)
        << mGetError();
    EXPECT_EQ(x[NX + 2], 2000.0f);
    EXPECT_EQ(mSetReadFrame(scheme, 3), 1) << mGetError();
    mCloseDataSet(set);
}

// A frame past the end of a data file cut short names the file, so that a caller can tell the
// frame in its own numbering.
TEST_F(DataFilesInPlace, AFrameCutShortNamesItsFileApart) {
    WriteClosed();
    fs::resize_file(DataFile(2), static_cast<uintmax_t>(lengthOf(DataFile(2)) - 4));
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
    EXPECT_EQ(reader->ReadFrame(2, 2), -1);
    EXPECT_EQ(reader->GetFrameCutShortIn(), fs::path(DataFile(2)).filename().string());
    EXPECT_EQ(reader->ReadFrame(3, 2), 1) << latestMessage(reader->err);
    EXPECT_EQ(reader->GetFrameCutShortIn(), "");
}

// A folder, a FIFO or a loop of links given as the data set's header is told as what it is, by
// both ways of opening it, without waiting on the FIFO.
TEST_F(DataFilesInPlace, AHeaderThatIsNoRegularFileIsToldAsWhatItIs) {
    struct Case {
        const char* what;
        void (*make)(const std::string& place);
        const char* said;
    };
    const Case cases[] = {
        {"folder", [](const std::string& at) { fs::create_directory(at); },
         " is a directory, not a data file"},
        {"FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         " is a FIFO, not a data file"},
        {"link loop", [](const std::string& at) { fs::create_symlink(at, at); },
         " is a loop of symbolic links, not a data file"},
        {"nothing", [](const std::string&) {}, " does not exist"},
    };
    const std::string place = path("Other.TLX");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(place);
        const int status = inChild([&]() {
            ::alarm(30);
            TXDataSet reading(place.c_str(), 2);
            if (latestMessage(reading.err) != "Unable to open Datafile: " + place + c.said)
                return 1;
            TXDataSet plain(place.c_str(), 0);
            const std::string located = latestMessage(plain.err);
            const std::string want = std::string(c.said) == " does not exist"
                                         ? "Unable to locate DataSet: " + place
                                         : "Unable to locate DataSet: " + place + c.said;
            return located == want ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << "1: the reading open, 2: the plain open, " << 100 + SIGALRM
                             << ": the library waited";
        fs::remove(place);
    }
}

// A socket where a data file should be: it cannot be opened at all.  It is bound by the name
// in its folder, which a socket's address holds whatever the folder's path.
void makeSocket(const std::string& place) {
    const std::string name = fs::path(place).filename().string();
    const fs::path before = fs::current_path();
    fs::current_path(fs::path(place).parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    fs::current_path(before);
    EXPECT_EQ(bound, 0);
}

// Overwrites the bytes at `offset` of a file with `bytes`.
void overwrite(const std::string& file, std::streamoff offset, const std::string& bytes) {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(offset);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A later data file of a scheme that cannot be read (gone, no regular file, damaged, cut short in
// netCDF-4's format) leaves only its own frames unreadable: the scheme opens without an error left
// on its stack, as a scheme whose files are all there does, each read of that file's frame is
// refused with the file's name and the reason, and the frames of the other files are read.
TEST_F(DataFilesInPlace, ALaterDataFileThatCannotBeReadLeavesTheSchemeWhole) {
    WriteClosed();
    const std::string place = DataFile(2);
    const std::string name = fs::path(place).filename().string();
    const std::string shown = fs::path(place).lexically_normal().string();
    struct Case {
        const char* what;
        void (*make)(const std::string& place);
        std::string said; // how the refusal begins
    };
    const Case cases[] = {
        {"gone", [](const std::string& at) { fs::remove(at); }, "Unable to find " + name},
        {"FIFO",
         [](const std::string& at) {
             fs::remove(at);
             ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
         },
         name + " is a FIFO, not a data file"},
        {"folder",
         [](const std::string& at) {
             fs::remove(at);
             fs::create_directory(at);
         },
         name + " is a directory, not a data file"},
        {"device",
         [](const std::string& at) {
             fs::remove(at);
             fs::create_symlink("/dev/null", at);
         },
         name + " is a device, not a data file"},
        {"socket",
         [](const std::string& at) {
             fs::remove(at);
             makeSocket(at);
         },
         name + " is a socket, not a data file"},
        {"header overwritten",
         [](const std::string& at) { overwrite(at, 0, std::string(16, 'X')); },
         "File " + shown + " is no netCDF file"},
        {"header cut", [](const std::string& at) { fs::resize_file(at, 10); },
         "File " + shown + " is cut short: its header runs past its end"},
        {"netCDF-4 cut short",
         [](const std::string& at) {
             const auto copied =
                 quor_test::runCommand("nccopy -k nc4 '" + at + "' '" + at + ".nc4' 2>&1");
             ASSERT_EQ(copied.status, 0) << copied.output;
             fs::rename(at + ".nc4", at);
             fs::resize_file(at, fs::file_size(at) / 2);
         },
         "File " + shown + " (NetCDF: "},
    };
    const std::string kept = path("kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(place, kept);
        c.make(place);
        TXScheme* reader = OpenReader();
        ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
        EXPECT_EQ(reader->err.Is_Err(), 0) << latestMessage(reader->err);
        for (int f = 0; f < kFramesWritten; ++f) {
            reader->err.KillErr(-9);
            const int read = reader->ReadFrame(f, 2);
            std::string refusal;
            const std::vector<float> got = readTemp(reader, refusal);
            if (f != 2) {
                EXPECT_EQ(read, 1) << f << ": " << latestMessage(reader->err);
                EXPECT_EQ(got, writtenTemp(f)) << f << ": " << refusal;
                continue;
            }
            EXPECT_EQ(read, -1);
            EXPECT_EQ(refusal.rfind(c.said, 0), 0u) << refusal;
            EXPECT_EQ(refusal.find('\\'), std::string::npos) << refusal;
        }
        readerSet.reset();
        fs::remove_all(place);
        fs::rename(kept, place);
    }
}

// A max/min file cut short, in its fields or its header, leaves the scheme without one as a max/min
// file that is gone does; the cut one is told with its name (in the file system's form) and why.
TEST_F(DataFilesInPlace, AMaxMinFileCutShortIsRefusedAsOneThatIsGone) {
    WriteClosed();
    const std::string place = MaxMinFile();
    const std::string name = fs::path(place).filename().string();
    const std::string shown = fs::path(place).lexically_normal().string();
    const auto whole = fs::file_size(place);
    struct Case {
        const char* what;
        uintmax_t length; // 0: gone
        std::string said; // how the refusal begins; empty: none
    };
    const Case cases[] = {
        {"gone", 0, ""},
        {"cut inside its fields", whole - 16,
         name + " is cut short: its maxima and minima lie past its end"},
        {"cut inside its header", 40,
         "File " + shown + " is cut short: its header runs past its end"},
    };
    const std::string kept = path("kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(place, kept);
        if (c.length == 0)
            fs::remove(place);
        else
            fs::resize_file(place, c.length);
        TXScheme* reader = OpenReader();
        ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
        float max = 0.0f, min = 0.0f;
        EXPECT_NE(reader->GetGlobalMaxMin(reader->GetVarID("Temp", ~0u), &max, &min), 1);
        EXPECT_NE(reader->MaxMinInq(nullptr, nullptr), 1);
        const std::string refusal = reader->GetMaxMinRefusal();
        if (c.said.empty())
            EXPECT_EQ(refusal, "");
        else
            EXPECT_EQ(refusal.rfind(c.said, 0), 0u) << refusal;
        EXPECT_EQ(refusal.find('\\'), std::string::npos) << refusal;
        readerSet.reset();
        fs::remove(place);
        fs::rename(kept, place);
    }
}

// A data file whose header counts no records holds none of its frames for netCDF: reading one is
// refused naming the file, and netCDF's own line is not printed.
TEST_F(DataFilesInPlace, ADataFileWhoseRecordCountIsZeroedIsNamed) {
    WriteClosed();
    const std::string name = fs::path(DataFile(2)).filename().string();
    overwrite(DataFile(2), 4, std::string(4, '\0'));
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
    testing::internal::CaptureStderr();
    reader->ReadFrame(2, 2);
    std::string refusal;
    readTemp(reader, refusal);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(refusal.find(name), std::string::npos) << refusal;
    EXPECT_EQ(printed.find("ncvarget"), std::string::npos) << printed;
    ASSERT_EQ(reader->ReadFrame(3, 2), 1) << latestMessage(reader->err);
    EXPECT_EQ(readTemp(reader, refusal), writtenTemp(3)) << refusal;
}

// A discrete scheme whose frames hold more points from file to file: with its second data file
// gone, the scheme still opens, its frames keep the counts its header gives, and the frames of
// the other files are read whole.
TEST_F(DataFilesInPlace, ADiscreteSchemeGrowingFromFileToFileOpensWithoutAFile) {
    TXDiscrete* wells = MakeDiscrete("Wells", 4);
    ASSERT_NE(wells, nullptr);
    ASSERT_EQ(wells->ConfigureLocations(1, 1, "meters"), 1) << latestMessage(wells->err);
    ASSERT_GE(wells->DefineScalar("Level", nullptr, "m", nullptr, 1), 0);
    wells->SetMaxFileSize(0.5f);
    ASSERT_EQ(wells->EndDefine(), 1) << latestMessage(wells->err);
    const int32_t counts[3] = {4, 6, 8};
    auto level = [](int f, int p) { return static_cast<float>(100 * f + p); };
    for (int f = 0; f < 3; ++f) {
        const int32_t n = counts[f];
        ASSERT_EQ(wells->StartFrameWrite(-1, n), 1) << latestMessage(wells->err);
        ASSERT_EQ(wells->SetTimeStamp(3600.0 * f), 1);
        std::vector<float> x(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        for (int p = 0; p < n; ++p) {
            x[static_cast<size_t>(p)] = static_cast<float>(p);
            values[static_cast<size_t>(p)] = level(f, p);
        }
        ASSERT_EQ(wells->SetXYZLocations(0, n - 1, x.data(), x.data(), x.data()), 1)
            << latestMessage(wells->err);
        ASSERT_EQ(wells->WriteScalarArray("Level", 0, n - 1, values.data()), 1)
            << latestMessage(wells->err);
        ASSERT_EQ(wells->EndCurrentFrame(), 1) << latestMessage(wells->err);
    }
    char name[TX_FILE_NAME_SIZE];
    ASSERT_EQ(wells->FormatDataFileName(name, 1), 1);
    const std::string second = path(name);
    ASSERT_TRUE(fs::is_regular_file(second)) << second;
    dataSet.reset();
    fs::remove(second);

    readerSet = std::make_unique<TXDataSet>(header.c_str(), 2);
    TXScheme* reader = readerSet->OpenScheme("Wells", 0);
    ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
    EXPECT_EQ(reader->err.Is_Err(), 0) << latestMessage(reader->err);
    ASSERT_EQ(reader->NumFrames(), 3);
    for (int f : {0, 2}) {
        ASSERT_EQ(reader->ReadFrame(f, 2), 1) << f << ": " << latestMessage(reader->err);
        std::vector<float> got(static_cast<size_t>(counts[f]));
        ASSERT_EQ(
            reader->GetVarAsScalar(reader->GetVarID("Level", ~0u), 0, counts[f] - 1, got.data()), 1)
            << latestMessage(reader->err);
        for (int p = 0; p < counts[f]; ++p)
            EXPECT_EQ(got[static_cast<size_t>(p)], level(f, p)) << f << " " << p;
    }
    EXPECT_EQ(reader->ReadFrame(1, 2), -1);
    EXPECT_EQ(latestMessage(reader->err), notFound(second));
}

// A data set whose header netCDF cannot open is told with the header's path as the file system
// names it and the reason: no netCDF file, as here, or netCDF's.
TEST_F(DataFilesInPlace, AHeaderThatCannotBeOpenedIsToldWithItsPathAndTheReason) {
    WriteClosed();
    overwrite(header, 0, std::string(16, 'X'));
    TXDataSet reader(header.c_str(), 2);
    const std::string refusal = latestMessage(reader.err);
    EXPECT_NE(refusal.find("Cannot Open file " + fs::path(header).lexically_normal().string() +
                           ": the file is no netCDF file"),
              std::string::npos)
        << refusal;
    EXPECT_EQ(refusal.find('\\'), std::string::npos) << refusal;
}

// A path of the data file's list whose folder and file name together are longer than the
// 789 bytes the lookup once cut its candidates to, with another data file of the scheme's
// name at the place the cut names: the lookup reads the data file's own, for an absolute path
// and for one relative to the data file's folder.
TEST_F(DataFilesInPlace, APathLongerThanTheOldCutFindsItsOwnFileNotTheOneAtTheCut) {
    constexpr size_t kOldCut = 788; // bytes of a candidate that the lookup kept
    // A data set whose paths may be that long.
    dataSet = std::make_unique<TXDataSet>(path("Long").c_str(), nullptr, "Test Lab", 8, 4, 100, 30,
                                          2048, 64, 1);
    ASSERT_EQ(dataSet->Is_Valid(), 1) << latestMessage(dataSet->err);
    header = HeaderOf(*dataSet);
    WriteClosed();

    struct Case {
        const char* what;
        bool relative;
    };
    for (const Case c : {Case{"absolute", false}, Case{"relative", true}}) {
        SCOPED_TRACE(c.what);
        // Nested folders of 100 characters each, deep enough that the path and the file's name
        // pass the cut.
        const std::string top = std::string(c.what) + "-";
        std::string relative;
        while (dir.path().string().size() + 1 + relative.size() < kOldCut + 40)
            relative += (relative.empty() ? top : "/") + std::string(100 - top.size(), 'd');
        const std::string folder = path(relative);
        fs::create_directories(folder);
        const std::string moved = folder + "/" + fs::path(DataFile(2)).filename().string();
        fs::rename(DataFile(2), moved);

        {
            TXDataSet writer(header.c_str(), 1);
            ASSERT_EQ(writer.Is_Valid(), 1) << latestMessage(writer.err);
            const std::string entry = c.relative ? relative : folder;
            ASSERT_GE(writer.AddPath(entry.c_str()), 0) << latestMessage(writer.err);
            // The path is given whole, relative ones in the data file's folder.
            const std::string given = writer.GetPath(writer.GetNumPaths() - 1);
            EXPECT_EQ(nativeForm(given), folder + "/");
        }
        // The decoy: the data file with another first value, at the place the first 788
        // characters of the candidate name.
        const std::string decoy = moved.substr(0, kOldCut);
        ASSERT_LT(decoy.size(), folder.size());
        fs::copy_file(moved, decoy);
        {
            int ncid = -1, temp = -1;
            ASSERT_EQ(nc_open(decoy.c_str(), NC_WRITE, &ncid), NC_NOERR);
            ASSERT_EQ(nc_inq_varid(ncid, "Temp", &temp), NC_NOERR);
            const size_t at[3] = {0, 0, 0};
            const float odd = -1234.0f;
            ASSERT_EQ(nc_put_var1_float(ncid, temp, at, &odd), NC_NOERR);
            ASSERT_EQ(nc_close(ncid), NC_NOERR);
        }

        TXScheme* reader = OpenReader();
        ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
        ASSERT_EQ(reader->ReadFrame(2, 2), 1) << latestMessage(reader->err);
        std::string refusal;
        EXPECT_EQ(readTemp(reader, refusal), writtenTemp(2)) << refusal;
        readerSet.reset();
        fs::remove(decoy);
        fs::rename(moved, DataFile(2));
    }
}

} // namespace
