// Configurations and macros cut short, as a full disk or a broken copy leaves them, opened by the
// front end with the real graphics server: what they hold is loaded, and a pop-up says that the
// file is incomplete, naming it and where it ends.
#include "sample_scene_fixture.h"

#include "core/startup_config.h"

#include "link/record_file.h"
#include "link/scene_format.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Where each top-level block of a scene file begins, read from its big-endian records.
std::vector<size_t> TopLevelBlocks(const std::string& bytes) {
    const auto field = [&](size_t at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at]) << 8 |
                                static_cast<unsigned char>(bytes[at + 1]));
    };
    std::vector<size_t> starts;
    int depth = 0;
    for (size_t at = 42; at + 6 <= bytes.size(); at += 6 + static_cast<size_t>(field(at + 4))) {
        if (field(at) == RecordBlockStart && depth++ == 0)
            starts.push_back(at);
        else if (field(at) == RecordBlockEnd)
            --depth;
    }
    return starts;
}

class CutScene : public front_end_test::SampleSceneTest {
protected:
    // The pop-up that says a file is incomplete, once one came within the seconds.
    std::string IncompletePopup(double seconds) {
        const auto found = [this] {
            return std::find_if(popups.begin(), popups.end(), [](const std::string& text) {
                return text.find("is incomplete") != std::string::npos;
            });
        };
        Pump([&] { return found() != popups.end(); }, seconds);
        return found() != popups.end() ? *found() : std::string();
    }
};

TEST_F(CutScene, ACutConfigurationLoadsWhatItHoldsAndSaysItIsIncomplete) {
    const std::string scene = FileText(scratch.file("scene.cfg"));
    const std::vector<size_t> blocks = TopLevelBlocks(scene);
    ASSERT_GE(blocks.size(), 4u);
    // Inside the first data object's block (the data file's blocks come first), and one byte
    // short of the whole file.
    for (size_t size : {blocks[2] + 20, scene.size() - 1}) {
        SCOPED_TRACE(size);
        const std::string path = scratch.file("cut.cfg");
        WriteText(path, scene.substr(0, size));
        popups.clear();
        LoadConfigFile(path);
        const std::string popup = IncompletePopup(120);
        ASSERT_FALSE(popup.empty()) << "no pop-up said the configuration is incomplete";
        EXPECT_EQ(popup.rfind("The configuration file '" + path +
                                  "' is incomplete: it was cut short at byte " +
                                  std::to_string(size) + ", inside a block that begins at byte ",
                              0),
                  0u)
            << popup;
        EXPECT_NE(popup.find("What it holds up to there is loaded."), std::string::npos) << popup;
        // The data file came before the cut and is loaded.
        EXPECT_TRUE(Pump([] { return DT_GetFileList() && DT_GetFileList()->Count() > 0; }, 60));
    }
    // The last cut lost only the bounds box: the data objects are there.
    EXPECT_TRUE(Pump([] { return ObjectEntry_c::All().size() >= 2; }, 60));
}

TEST_F(CutScene, ACutMacroLoadsWhatItHoldsAndSaysItIsIncomplete) {
    // A macro of one annotation, written as the record file stores it, cut before its block end.
    const auto record = [](int tag, int type, const std::string& data) {
        std::string bytes;
        for (int field : {tag, type, static_cast<int>(data.size())})
            bytes += {static_cast<char>(field >> 8 & 0xFF), static_cast<char>(field & 0xFF)};
        return bytes + data;
    };
    // The block's kind, id 0 and counter 1, as three big-endian int16s.
    const std::string triple{'\0', static_cast<char>(kAnnotationBlock), '\0', '\0', '\0', '\x01'};
    std::string macro = std::string("{Quor_Macro}").append(20, '\0') + "{1.1}" +
                        std::string(5, '\0') + record(RecordBlockStart, RecordInt16, triple) +
                        record(scene_tags::annotation::Text, RecordBytes, std::string("cut\0", 4)) +
                        record(RecordBlockEnd, RecordInt16, triple);
    macro.resize(macro.size() - 3);
    const std::string path = scratch.file("cut.mcr");
    WriteText(path, macro);
    popups.clear();
    SndMsg(MacroCmd{.subKind = kMacroLoad, .name = path});
    const std::string popup = IncompletePopup(60);
    EXPECT_EQ(popup, "The macro file '" + path + "' is incomplete: it was cut short at byte " +
                         std::to_string(macro.size()) +
                         ", inside a block that begins at byte 42. What it holds up to there is "
                         "loaded. ");
}

} // namespace
