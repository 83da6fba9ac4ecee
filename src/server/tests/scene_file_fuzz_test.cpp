// The configuration and macro readers fed random bytes, truncated files and
// records whose lengths lie: every input ends with the reading done (or a
// logged error), never a crash or a sanitizer report. The test set runs a
// short round; QUOR_SCENE_FUZZ_ITERATIONS (and QUOR_SCENE_FUZZ_SEED) make a
// longer run by hand.
#include "scene_fixture.h"

#include "recording_sink.h"

#include "server/colour_manager.h"
#include "server/config_file.h"
#include "server/macro_file.h"
#include "server/parameter_scaling.h"
#include "server/scale_color_block.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/record_file.h"
#include "link/scene_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace scene_tags;

namespace {

using server_test::FileBytes;
using server_test::SceneTest;
using server_test::WriteBytes;

int EnvironmentNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

// A data-object loader as the object owners write them: nested blocks, typed
// records, texts, and a note of every object it makes.
int objectsMade = 0;
// The tags of the records the tests' object blocks hold, which LoadFuzzObject reads by their type.
constexpr int kFuzzNameTag = 1;
constexpr int kFuzzValuesTag = 2;
void LoadFuzzObject(RecordFile_c& file, int, int) {
    int tag, type, length;
    const void* data;
    while (file.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData) {
        if (tag == RecordBlockEnd)
            return;
        int16_t start[3];
        if (tag == RecordBlockStart && RecordTake(type, length, data, RecordInt16, start, 3)) {
            file.SkipToBlockEnd(start[0], start[1], start[2]);
            continue;
        }
        char text[64];
        float values[4];
        if (RecordCopyText(type, length, data, text, sizeof text)) {
            file.NoteNewObject(++objectsMade);
        } else if (RecordTake(type, length, data, RecordFloat, values, 4)) {
            file.NoteNewOperator(++objectsMade);
        } else {
            file.SetUnknownCode();
        }
    }
}

// The error stream sent to a file for as long as it lives (the texts of damaged files stay out of
// the test's output): what a reading told there is what the file grew by.
class ErrorStreamToFile {
public:
    explicit ErrorStreamToFile(const std::string& path) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~ErrorStreamToFile() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    ErrorStreamToFile(const ErrorStreamToFile&) = delete;
    ErrorStreamToFile& operator=(const ErrorStreamToFile&) = delete;

    // The bytes written to the stream so far.
    off_t Written() const {
        std::fflush(stderr);
        struct stat info {};
        return ::fstat(STDERR_FILENO, &info) == 0 ? info.st_size : -1;
    }

private:
    int saved_ = -1;
};

class SceneFileFuzz : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        objectsMade = 0;
        SetStandAloneMode(1);
        RegisterConfigBlock(kDataObjectBlock, LoadFuzzObject, {});
        MacroObjectAccess access;
        access.findObject = [](int32_t, MacroObjectInfo&) { return false; };
        accessBefore_ = InstallMacroObjectAccess(access);
    }
    void TearDown() override {
        InstallMacroObjectAccess(accessBefore_);
        SceneTest::TearDown();
    }

    // Files written by the server itself: a view, annotations, and object
    // blocks with nested blocks; as configuration and as macro.
    std::vector<std::vector<unsigned char>> Seeds() {
        ViewSettings::Current().translation = {1, 2, 3};
        SetTimeZone(1, "CET+1");
        AnnoList_c::AddItemAt(10, 20, 5, "{date} {time} title");
        AnnoList_c::AddItemRel(0.5f, -0.5f, 9, "second");
        auto write = [](RecordFile_c& file, const std::string& path) {
            file.OpenWrite(path.c_str());
            WriteViewState(file);
            AnnoList_c::SaveConfig(file);
            for (int object = 0; object < 2; ++object) {
                const int counter = file.WriteBlockStart(kDataObjectBlock, object);
                file.WriteRecord(kFuzzNameTag, RecordBytes, 5, "name");
                const int inner = file.WriteBlockStart(kOperatorBlock, 3);
                const float values[4] = {1, 2, 3, 4};
                file.WriteRecord(kFuzzValuesTag, RecordFloat, sizeof values, values);
                file.WriteBlockEnd(kOperatorBlock, 3, inner);
                file.WriteBlockEnd(kDataObjectBlock, object, counter);
            }
            file.Close();
            return FileBytes(path);
        };
        ConfigFile_c config;
        MacroFile_c macro;
        std::vector<std::vector<unsigned char>> seeds = {write(config, scratch_.file("seed.cfg")),
                                                         write(macro, scratch_.file("seed.mcr"))};
        scene_->Clear();
        return seeds;
    }

    // How one reading of a file ended: whether the reader failed (a linked configuration
    // without back-message 10, a macro not loaded, a stand-alone run's failure noted) and whether
    // an error was told where a user sees it (the messages window or a pop-up, or the error
    // stream).
    struct ReadEnd {
        std::string what;
        bool failed = false;
        bool told = false;
    };

    // Reads the bytes as a configuration and as a macro file, into a scene of
    // their own that ends with them: as a stand-alone run, which refuses a
    // file cut short, and as a linked server, whose loaders read what it holds.
    // How each of the four readings ended, with what was told.
    std::vector<ReadEnd> Feed(const std::vector<unsigned char>& bytes,
                              const server_test::RecordingSink& sink,
                              const ErrorStreamToFile& errors) {
        const std::string path = scratch_.file("input");
        WriteBytes(path, bytes);
        std::vector<ReadEnd> ends;
        auto reading = [&](const std::string& what, const std::function<bool()>& read) {
            ReadEnd end{what};
            const size_t before = sink.events.size();
            const off_t written = errors.Written();
            ResetStandAloneFailure();
            end.failed = !read() || StandAloneFailure() != 0;
            end.told = sink.events.size() > before || errors.Written() > written;
            ResetStandAloneFailure();
            ends.push_back(end);
        };
        for (int standAlone : {1, 0}) {
            SetStandAloneMode(standAlone);
            const std::string run = standAlone ? ", stand-alone" : ", linked";
            Scene fed;
            reading("configuration" + run, [&] {
                ReadConfigFile(path.c_str());
                // A stand-alone run sends no back-message: its failure is the one noted.
                return standAlone || !Of<ConfigurationReadMsg>(BackMessages()).empty();
            });
            reading("macro" + run, [&] {
                const bool loaded = LoadMacro(fed, path.c_str());
                // The answer and the scene agree: a macro refused leaves nothing remembered.
                EXPECT_EQ(fed.Macros().loaded.size(), loaded ? 1u : 0u);
                return loaded;
            });
        }
        SetStandAloneMode(1);
        BackMessages();
        return ends;
    }

private:
    // The server's own, put back whole at the end.
    MacroObjectAccess accessBefore_;
};

TEST_F(SceneFileFuzz, DamagedFilesEndInALoggedErrorNeverACrash) {
    const std::vector<std::vector<unsigned char>> seeds = Seeds();
    const int iterations = EnvironmentNumber("QUOR_SCENE_FUZZ_ITERATIONS", 2000);
    std::mt19937 random(static_cast<unsigned>(EnvironmentNumber("QUOR_SCENE_FUZZ_SEED", 15)));
    auto below = [&random](size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random);
    };
    // The texts of damaged files stay out of the output.
    const server_test::RecordingSink sink;
    const ErrorStreamToFile errors(scratch_.file("errors.txt"));
    int failed = 0;
    int read = 0;
    for (int round = 0; round < iterations; ++round) {
        std::vector<unsigned char> bytes = seeds[below(seeds.size())];
        // The magic of the other kind now and then, so that both readers get
        // to the records.
        if (below(2) == 0)
            std::copy_n("{Quor_Macro}\0", 13, bytes.begin());
        switch (below(6)) {
        case 0: // random bytes after the header
            bytes.resize(42 + below(300));
            for (size_t i = 42; i < bytes.size(); ++i)
                bytes[i] = static_cast<unsigned char>(below(256));
            break;
        case 1: // cut anywhere
            bytes.resize(below(bytes.size() + 1));
            break;
        case 2: // a record length that lies
            if (bytes.size() > 48) {
                const size_t at = 42 + below(bytes.size() - 47);
                bytes[at + 4] = static_cast<unsigned char>(below(256));
                bytes[at + 5] = static_cast<unsigned char>(below(256));
            }
            break;
        case 3: // a type that lies
            if (bytes.size() > 48)
                bytes[42 + below(bytes.size() - 45) + 3] = static_cast<unsigned char>(below(8));
            break;
        default: // bytes flipped
            for (size_t flips = 1 + below(8); flips > 0 && bytes.size() > 42; --flips)
                bytes[42 + below(bytes.size() - 42)] ^= static_cast<unsigned char>(1u << below(8));
            break;
        }
        for (const ReadEnd& end : Feed(bytes, sink, errors)) {
            ASSERT_TRUE(!end.failed || end.told)
                << "the " << end.what << " reading of damaged file " << round
                << " failed without telling why";
            failed += end.failed ? 1 : 0;
            read += end.failed ? 0 : 1;
        }
        if (HasFatalFailure())
            return;
    }
    // Most damage is found; some leaves a file that still reads (a flipped bit in a value, a
    // cut at a record's end).
    EXPECT_GT(failed, iterations) << failed << " readings failed, " << read << " read the file";
    EXPECT_GT(read, 0) << "no damaged file read whole: the seeds do not read";
}

TEST_F(SceneFileFuzz, TheSeedsThemselvesReadWhole) {
    const std::vector<std::vector<unsigned char>> seeds = Seeds();
    ReadConfigFile(scratch_.file("seed.cfg").c_str());
    EXPECT_EQ(AnnoList_c::Count(), 2);
    EXPECT_EQ(objectsMade, 2);
    LoadMacro(*scene_, scratch_.file("seed.mcr").c_str());
    ASSERT_EQ(scene_->Macros().loaded.size(), 1u);
    EXPECT_EQ(scene_->Macros().loaded[0]->createdObjects, (std::vector<int>{3, 4}));
}

} // namespace
