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
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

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

class SceneFileFuzz : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        objectsMade = 0;
        SetStandAloneMode(1);
        RegisterConfigBlock(kDataObjectBlock, LoadFuzzObject, {});
        MacroObjectAccess access;
        access.findObject = [](int32_t, MacroObjectInfo&) { return false; };
        InstallMacroObjectAccess(access);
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

    // Reads the bytes as a configuration and as a macro file, into a scene of
    // their own that ends with them: as a stand-alone run, which refuses a
    // file cut short, and as a linked server, whose loaders read what it holds.
    void Feed(const std::vector<unsigned char>& bytes) {
        const std::string path = scratch_.file("input");
        WriteBytes(path, bytes);
        for (int standAlone : {1, 0}) {
            SetStandAloneMode(standAlone);
            Scene fed;
            ReadConfigFile(path.c_str());
            LoadMacro(fed, path.c_str());
        }
        SetStandAloneMode(1);
        BackMessages();
    }
};

TEST_F(SceneFileFuzz, DamagedFilesEndInALoggedErrorNeverACrash) {
    const std::vector<std::vector<unsigned char>> seeds = Seeds();
    const int iterations = EnvironmentNumber("QUOR_SCENE_FUZZ_ITERATIONS", 2000);
    std::mt19937 random(static_cast<unsigned>(EnvironmentNumber("QUOR_SCENE_FUZZ_SEED", 15)));
    auto below = [&random](size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random);
    };
    server_test::RecordingSink sink; // the texts of damaged files stay out of the output
    testing::internal::CaptureStderr();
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
        Feed(bytes);
    }
    testing::internal::GetCapturedStderr();
    SUCCEED() << iterations << " damaged files read";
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
