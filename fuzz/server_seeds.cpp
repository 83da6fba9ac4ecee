// Seeds of the server's targets, written by the server's own writers over
// the sample scene, and command sequences of every command type.
#include "server_setup.h"

#include "server/annotations.h"
#include "server/config_file.h"
#include "server/data_objects.h"
#include "server/macro_file.h"
#include "server/operators.h"
#include "server/scene.h"
#include "server/view_settings.h"

#include "link/command_messages.h"
#include "link/message_frame.h"
#include "sgl/sgl.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An id is written as this mark plus its index in the list that LoadSampleScene returns, since the
// ids of a later run are not known here. The slice, at index 7, is 0x51000007.
constexpr int32_t kIdMark = 0x51000000;
// What LoadSampleScene makes, by its place in the list.
enum SceneId : int32_t {
    // The order must match the indexes that LoadSampleScene fills, from ids[0] for the data class
    // to ids[8] for the colour block. An entry moved on one side only would make the seeds name
    // the wrong thing.
    kClass = kIdMark,
    kGrid,
    kPoints,
    kMesh,
    kIsosurface,
    kIsoOperator,
    kRemoved,
    kSlice,
    kColourBlock,
};

// The error_code overload reports a missing source as false instead of throwing. That is how a
// config, macro or transform writer that left no file is noticed, as their calls are not checked
// themselves.
bool Copy(const std::string& from, const fs::path& to) {
    std::error_code error;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
}

bool Save(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// One command of the link target's input: type, 16-bit length, payload.
class Commands {
public:
    // The type must fit one byte and the payload 65535 bytes, as higher bits are cut off. The
    // length goes low byte first: 3200 is 0x0C80 and is stored as 0x80, 0x0C.
    Commands& Add(int32_t type, const std::vector<unsigned char>& payload) {
        bytes_.push_back(static_cast<char>(type));
        bytes_.push_back(static_cast<char>(payload.size() & 0xFF));
        bytes_.push_back(static_cast<char>(payload.size() >> 8));
        bytes_.append(payload.begin(), payload.end());
        return *this;
    }
    // A command of its type's size with words set at offsets.
    Commands& Words(int32_t type, std::vector<std::pair<int32_t, int32_t>> words,
                    int32_t size = -1) {
        // A negative size, the default, means the size the command type has. If CommandPayloadSize
        // is negative too, max turns it into an empty payload. Bytes that no word covers stay
        // zero.
        std::vector<unsigned char> payload(
            static_cast<size_t>(size >= 0 ? size : std::max(CommandPayloadSize(type), 0)));
        // A word that does not fit whole is dropped. For command 43 cut to 10 bytes, the words at
        // 0 and 4 are kept, while the one at 8 would end at 12 and is left out, so bytes 8 and 9
        // are zero.
        for (const auto& [offset, value] : words)
            if (offset + 4 <= static_cast<int32_t>(payload.size()))
                std::memcpy(payload.data() + offset, &value, 4);
        return Add(type, payload);
    }
    template <class Command> Commands& Of(const Command& command) {
        const MsgFrame_c frame = command.ToFrame();
        return Add(Command::kType,
                   std::vector<unsigned char>(frame.payload, frame.payload + Command::kPayloadSize));
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// The bits are copied, not converted: 1.0f becomes 0x3F800000, and a NaN keeps its pattern.
int32_t FloatWord(float value) {
    int32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

bool LinkSeeds(const fs::path& folder) {
    bool saved = true;
    int n = 0;
    // Files are numbered in the order of the calls, so commands0 to commands79 hold the type of
    // the same number and commands80 holds them in a row. A new call placed earlier shifts the
    // later names.
    const auto save = [&](const Commands& commands) {
        saved &= Save(folder / ("commands" + std::to_string(n++)), commands.Bytes());
    };
    // Every type at its size with the scene's ids in its words, one at a time
    // and all in a row.
    Commands all;
    for (int32_t type = 0; type < 80; ++type) {
        std::vector<std::pair<int32_t, int32_t>> words;
        // Sixteen words cycle through the nine ids: offset 32 holds the colour block and offset 36
        // the data class again. Words drops those beyond the type's own size.
        for (int32_t offset = 0; offset < 64; offset += 4)
            words.push_back({offset, kIdMark + (offset / 4) % 9});
        Commands one;
        one.Words(type, words);
        save(one);
        all.Words(type, words);
    }
    save(all);
    // Short and over-long payloads.
    save(Commands().Words(43, {{0, 0}, {4, kIsosurface}, {8, kIsoOperator}}, 10));
    // The long payload is followed by an ordinary command, which a reader reaches only by stepping
    // over all 3200 bytes.
    save(Commands().Add(26, std::vector<unsigned char>(3200, 0x7F)).Words(21, {}));
    // Objects that were removed, or never existed.
    save(Commands()
             .Words(49, {{0, 0}, {4, kIsosurface}})
             .Words(43, {{0, 0}, {4, kIsosurface}, {8, kIsoOperator}})
             .Words(48, {{0, 0}, {4, kIsosurface}, {8, kIsoOperator}, {12, 1}})
             .Words(42, {{0, 0}, {4, kRemoved}, {8, kIsoOperator}, {12, 7}})
             .Words(51, {{0, 0}, {4, 0}, {8, kRemoved}, {12, 2}})
             .Words(9, {{4, 999999}, {8, 10}, {12, 10}, {16, 40}, {20, 200}})
             .Words(21, {}));
    // Operators, colour bars and blocks of the scene.
    save(Commands()
             .Words(51, {{0, 0}, {4, 0}, {8, kIsosurface}, {12, 2}})
             .Words(48, {{0, 0}, {4, kIsosurface}, {8, kIsoOperator}, {12, 1}})
             .Words(9, {{4, kIsoOperator}, {8, 10}, {12, 10}, {16, 40}, {20, 200}})
             .Words(10, {{0, 0}, {4, kColourBlock}})
             .Words(10, {{0, 7}, {4, kColourBlock}, {20, kIsoOperator}})
             .Words(46, {{0, 0}, {4, kSlice}, {8, kIsoOperator}})
             .Words(47, {{0, 3}, {4, kSlice}, {8, 0}})
             .Words(15, {{0, kGrid}})
             .Words(13, {{0, kClass}})
             .Words(6, {{72, kGrid}}));
    // The animation with intervals that are not numbers or run long.
    save(Commands()
             .Words(3, {{0, FloatWord(std::numeric_limits<float>::quiet_NaN())}})
             .Words(1, {{0, 1}})
             .Words(3, {{0, FloatWord(1e38f)}})
             .Words(25, {{0, 0}})
             .Words(25, {{0, 1}})
             .Words(3, {{0, FloatWord(1e7f)}})
             .Words(21, {}));
    // Files: a map that is a folder, a data file that is missing, a scene
    // saved and read again, a picture and a print.
    LoadFileCmd map;
    map.kind = 3;
    // MakeScratch creates this folder, so the path exists but is no file.
    map.path = "folder";
    map.fileId = 7;
    LoadFileCmd missing;
    missing.kind = 4;
    missing.path = "missing.tlx";
    missing.fileId = 8;
    SaveFileCmd save0;
    save0.kind = 0;
    save0.path = "saved.cfg";
    LoadFileCmd load0;
    // The load names the file that save0 writes, so it has to come after it in the sequence.
    // Command 39 stands between the two.
    load0.kind = 0;
    load0.path = "saved.cfg";
    DumpImageCmd dump;
    dump.kind = 1;
    dump.fileName = "picture.gif";
    save(Commands().Of(map).Of(missing).Of(save0).Words(39, {}).Of(load0).Of(dump).Words(54, {})
             .Words(56, {{0, 1}, {4, 1}})
             .Words(53, {}));
    // Icons and lines, annotations, the view.
    AddIconCmd icon;
    // The same icon is added twice below, which gives a sequence with a duplicate name.
    icon.name = "mark";
    save(Commands()
             .Of(icon)
             .Of(icon)
             .Words(30, {{0, FloatWord(1)}, {4, FloatWord(2)}, {8, FloatWord(3)}, {12, 2}})
             .Words(28, {{0, FloatWord(1)}, {4, FloatWord(2)}, {8, FloatWord(3)}, {12, 1}})
             .Words(31, {{0, FloatWord(0)}, {12, FloatWord(1)}})
             .Words(4, {{0, 1}, {4, 1}, {8, 100}, {12, 100}, {16, 12}})
             .Words(61, {{0, FloatWord(30)}, {4, 'y'}})
             .Words(73, {{0, FloatWord(5)}, {12, 0x00010001}, {16, 1}})
             .Words(34, {})
             .Words(19, {{0, 7}})
             .Words(58, {}));
    return saved;
}

} // namespace

namespace quor_fuzz {

bool WriteServerSeeds(const std::string& folder) {
    // The path is made absolute before StandAloneServer moves the process into the scratch folder.
    // A relative one would point there afterwards.
    const fs::path root = fs::absolute(folder);
    for (const char* target : {"config", "macro", "transform", "control", "link"})
        fs::create_directories(root / target);
    const std::string& scratch = StandAloneServer();
    ResetServerScene();
    LoadSampleScene();
    // The annotation and the rotation are made before any file is written, so that the
    // configuration and the transform file hold more than the state after a reset.
    AnnoList_c::AddItemAt(120, 40, 12, "Frame {date} {time}");
    SGLRotate(30.0f, 'x');
    bool saved = true;

    const std::string config = scratch + "/seed.cfg";
    WriteConfigFile(config.c_str());
    saved &= Copy(config, root / "config" / "scene");

    const std::string macro = scratch + "/macros/seed.mac";
    // A definition as the macro dialog makes one: begin, one item per object
    // and operator, write.
    const auto macroStep = [](int32_t subKind, const char* text) {
        // Each step is a complete MacroCmd of its own, and what was collected so far is kept
        // between calls by the server, not here.
        MacroCmd command;
        command.subKind = subKind;
        command.name = text;
        MacroCommand(FuzzScene(), command);
    };
    macroStep(5, macro.c_str());
    // Each object's name is followed directly by the names of its operators, in list order.
    for (int i = 0; i < ObjectCount(); ++i) {
        AnalObject_c* object = ObjectAt(i);
        macroStep(0, object->MacroName());
        for (int k = 0; k < object->Operators().Count(); ++k)
            macroStep(0, object->Operators()[k]->MacroName());
    }
    // The macro file is copied only after this write step, as the steps before it just collect
    // items.
    macroStep(1, "");
    saved &= Copy(macro, root / "macro" / "scene");

    const std::string transform = scratch + "/seed.tfm";
    WriteTransformFile(transform.c_str());
    saved &= Copy(transform, root / "transform" / "view");

    // The run goes on with a NextFrame after Exit, so the input does not end where the commands
    // do.
    saved &= Save(root / "control" / "run",
                  "# a run\nPrint frame one\nDump gif frame-01.gif\nNextFrame\nLoadMacro seed.mac\n"
                  "Dump gif frame-02.gif\nUnloadMacro seed.mac\nTransforms\nhelp\nExit\nNextFrame\n");
    // These lines hold commands without their arguments, an unknown word and a one-letter one.
    saved &= Save(root / "control" / "errors", "Dump\nDump iv x\nLoadMacro\nfrobnicate\nq\n");
    // One line is a single word of 300 characters, and the next gives Print eleven arguments.
    saved &= Save(root / "control" / "long", std::string(300, 'p') + "\nPrint a b c d e f g h i j k\n");

    // The sample is dropped here because LinkSeeds writes marks in place of ids and needs no
    // scene.
    ResetServerScene();
    saved &= LinkSeeds(root / "link");
    return saved;
}

} // namespace quor_fuzz
