// The graphics server's readers of scene files (configuration, macro,
// transform and control files) and its commands over the link, fed
// arbitrary bytes. Each input starts from the same scene, ends with one
// redraw and then takes its scene away again: an input frees what it made,
// so that libFuzzer's leak check after each input sees only what was lost.
#include "fuzz_targets.h"
#include "server_setup.h"

#include "server/command_dispatch.h"
#include "server/config_file.h"
#include "server/control_file.h"
#include "server/data_file.h"
#include "server/derived_jobs.h"
#include "server/interrupt_holds.h"
#include "server/macro_file.h"
#include "server/main_loop.h"
#include "server/scene.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/view_settings.h"

#include "link/link_event.h"
#include "link/message_frame.h"
#include "link/shm_link.h"

#include "ssclib/ss_error.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quor_fuzz {
ShmComm_c& FuzzFrontEnd();
LinkEvent_c& FuzzLinkEvent();
} // namespace quor_fuzz

namespace {

namespace fs = std::filesystem;

// Command ids in an input that lie in this range name what the sample scene
// made (LoadSampleScene, in its order); other values pass as they are.
constexpr int32_t kIdMark = 0x51000000;
constexpr int kMaxCommands = 64;
constexpr int kMaxControlLines = 256;
constexpr int32_t kQuit = 57;
constexpr int32_t kInitialSettings = 52;

void Save(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The scene drawn once, as the main loop would after the input: the errors
// the loop reports are reported.
void DrawOnce() {
    try {
        RedrawAll(quor_fuzz::FuzzScene());
    } catch (quorErr& error) {
        error.Report();
    } catch (clibError&) {
    }
}

// A reader's input in the scratch folder, read on the sample scene.
template <class Read> int ReadScene(const char* name, const uint8_t* data, size_t size, Read read) {
    const std::string& folder = quor_fuzz::StandAloneServer();
    quor_fuzz::ResetServerScene();
    quor_fuzz::LoadSampleScene();
    const std::string path = folder + "/" + name;
    Save(path, data, size);
    try {
        read(path);
    } catch (quorErr& error) {
        error.Report();
    } catch (clibError&) {
    }
    DrawOnce();
    quor_fuzz::ResetServerScene();
    return 0;
}

// A scene file cut short is refused by a stand-alone run before its blocks are read, while a
// linked server loads what it holds: the file is read both ways, the linked way with the
// back-messages it queued dropped, as no front end reads them here.
template <class Read> void ReadStandAloneAndLinked(const std::string& path, Read read) {
    read(path);
    struct LinkedWhileReading {
        LinkedWhileReading() { SetStandAloneMode(0); }
        ~LinkedWhileReading() {
            SetStandAloneMode(1);
            ResetServerLink();
        }
    } linked;
    read(path);
}

// The file named by a command goes into the scratch folder, under the last
// part of its name; the payload length the frame then needs, at least
// `length`. The frame carries the path whole, with its end: a payload that
// ended inside it would leave the server a part of the scratch folder's path,
// which names a file outside it. A path too long for the field is given by the
// name alone, which the server takes in its working folder, the scratch folder.
size_t KeepPathInScratch(MsgFrame_c& frame, int32_t offset, int32_t size, size_t length) {
    char text[300] = {};
    std::memcpy(text, frame.payload + offset, static_cast<size_t>(std::min<int32_t>(size, 299)));
    std::string kept = quor_fuzz::ScratchPath(text);
    if (kept.size() >= static_cast<size_t>(size))
        kept = fs::path(kept).filename().string().substr(0, static_cast<size_t>(size) - 1);
    frame.SetText(offset, size, kept.c_str());
    return std::max(length, static_cast<size_t>(offset) + kept.size() + 1);
}

// Serves what waits in the ring as the main loop does after an interrupt.
void Dispatch() {
    quor_fuzz::FuzzLinkEvent().Set();
    try {
        InterruptHandler(quor_fuzz::FuzzScene());
    } catch (quorErr& error) {
        error.Report();
    } catch (clibError&) {
    }
    MsgFrame_c answer;
    while (GetFrame(quor_fuzz::FuzzFrontEnd(), answer) == 1) {
    }
}

} // namespace

namespace quor_fuzz {

int ConfigFile(const uint8_t* data, size_t size) {
    return ReadScene("input.cfg", data, size, [](const std::string& path) {
        ReadStandAloneAndLinked(path,
                                [](const std::string& file) { ReadConfigFile(file.c_str()); });
    });
}

int MacroFile(const uint8_t* data, size_t size) {
    return ReadScene("macros/input.mac", data, size, [](const std::string& path) {
        ReadStandAloneAndLinked(path, [](const std::string& file) {
            LoadMacro(FuzzScene(), file.c_str());
            DrawOnce();
            UnloadMacro(FuzzScene(), file.c_str());
        });
    });
}

int TransformFile(const uint8_t* data, size_t size) {
    return ReadScene("input.tfm", data, size,
                     [](const std::string& path) { ReadTransformFile(path.c_str()); });
}

int ControlFile(const uint8_t* data, size_t size) {
    return ReadScene("input.ctl", data, size, [](const std::string& path) {
        ::ControlFile control;
        control.Open(path.c_str());
        for (int line = 0; line < kMaxControlLines && control.NextCommand(FuzzScene()); ++line) {
        }
    });
}

// Each command is a type byte, a 16-bit payload length (little-endian) and
// that many payload bytes (fewer when the input ends first). Types run over
// 0-79, so that unknown ones come too; a payload may be shorter than its
// type's or longer than any frame holds, which goes into the ring as a raw
// record. A file that a command names (22, 24, 44, 55) goes into the scratch
// folder. Quitting (57) is left to the end of the process, and the memory
// maximum of the initial settings (52) to the machine.
int LinkCommands(const uint8_t* data, size_t size) {
    LinkedServer();
    ResetServerScene();
    const std::vector<int32_t> ids = LoadSampleScene();
    ShmComm_c& front = FuzzFrontEnd();
    size_t at = 0;
    for (int n = 0; n < kMaxCommands && at + 3 <= size; ++n) {
        const int32_t type = data[at] % 80;
        size_t length = static_cast<size_t>(data[at + 1]) | static_cast<size_t>(data[at + 2]) << 8;
        at += 3;
        length = std::min(length, size - at);
        if (type == kQuit) {
            at += length;
            continue;
        }
        MsgFrame_c frame;
        frame.type = type;
        const size_t kept = std::min<size_t>(length, kMsgPayloadSize);
        std::memcpy(frame.payload, data + at, kept);
        // Marked ids name the scene's own things.
        for (size_t word = 0; word + 4 <= kept; word += 4) {
            int32_t value;
            std::memcpy(&value, frame.payload + word, 4);
            if (value >= kIdMark && value < kIdMark + 256) {
                const size_t k = static_cast<size_t>(value - kIdMark);
                value = k < ids.size() ? ids[k] : -1;
                std::memcpy(frame.payload + word, &value, 4);
            }
        }
        size_t sent = length;
        if (type == 22 || type == 24 || type == 44 || type == 55)
            sent = KeepPathInScratch(frame, 4, 256, length);
        // A memory maximum below what the scene needs ends the process by
        // design (exit code 255): the machine's limits stay.
        if (type == kInitialSettings)
            std::memset(frame.payload, 0xFF, 4);
        if (length + kMsgHeaderSize > static_cast<size_t>(kShmMaxRecord)) {
            // Longer than any record the ring takes: the ring refuses it.
            std::vector<unsigned char> record(length + kMsgHeaderSize);
            std::memcpy(record.data(), &frame, kMsgHeaderSize);
            std::memcpy(record.data() + kMsgHeaderSize, data + at, length);
            front.Put(record.data(), static_cast<int32_t>(record.size()));
        } else if (PutFrame(front, frame, static_cast<int32_t>(sent)) < 0) {
            Dispatch();
            PutFrame(front, frame, static_cast<int32_t>(sent));
        }
        at += length;
    }
    Dispatch();
    DerivedExitCleanup();
    DrawOnce();
    ResetServerScene();
    return 0;
}

} // namespace quor_fuzz
