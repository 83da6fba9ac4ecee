/*
 * Reads and writes configuration files and tells the user how that went. A scene file starts with
 * a magic and a version field, written by WriteHeader and tested by CheckHeader; the blocks after
 * it go through the loaders and savers registered by kind. Reading can end in a refusal, an
 * unrecognized kind, a cut file or success, and failures are also noted for stand-alone runs. A
 * save ends in FinishSave or, after an ssError, in AbandonSave, and its failure is told once.
 */
#include "server/config_file.h"

#include "server/config_blocks.h"
#include "server/exit_codes.h"
#include "server/message_output.h"
#include "server/server_link.h"

#include "link/back_messages.h"

#include "ssclib/ss_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kVersionWritten = "{1.1}";
constexpr const char* kVersionLittleEndian = "{1.0}";

// Palette redistribution stays off while a configuration is read and comes
// back however the reading ends.
class ColorAllocationPause {
public:
    ColorAllocationPause() { Switch(0); }
    ~ColorAllocationPause() {
        // A destructor is noexcept by default, so an ssError leaving it would end the program; it
        // is reported here instead.
        try {
            Switch(1);
        } catch (ssError& error) {
            error.Report();
        }
    }
    ColorAllocationPause(const ColorAllocationPause&) = delete;
    ColorAllocationPause& operator=(const ColorAllocationPause&) = delete;

private:
    static void Switch(int on) {
        const SceneServices& services = InstalledSceneServices();
        if (services.setColorAllocation)
            services.setColorAllocation(on);
    }
};

void ReportUnreported(ssError& error) {
    if (!error.Reported())
        std::fprintf(stderr, "%s\n", static_cast<const char*>(error.GetText()));
}

} // namespace

void SceneFile_c::WriteHeader() {
    char header[kHeaderSize] = {};
    // At most kMagicSize - 1 bytes are copied into the zeroed buffer, so the magic field always
    // ends in a zero.
    std::memcpy(header, magic_, std::min(std::strlen(magic_), kMagicSize - 1));
    std::memcpy(header + kMagicSize, kVersionWritten, std::strlen(kVersionWritten));
    // Clearing errno keeps an older error from being given as the reason. If the failed write sets
    // none, EIO stands in.
    errno = 0;
    if (!WriteRaw(header, kMagicSize) || !WriteRaw(header + kMagicSize, kVersionSize)) {
        const int reason = errno != 0 ? errno : EIO;
        TellSaveFailed(std::strerror(reason));
        GiveUpStream(reason);
    }
}

void SceneFile_c::TellSaveFailed(const char* reason) {
    // The first reason wins: when WriteHeader has told of a failure, a later FinishSave or
    // AbandonSave adds no second pop-up.
    if (told_)
        return;
    told_ = true;
    msgprintf(0, 0, "Unable to write configuration file. Reason: '%s'\n", reason);
    puprintf(0, 0, kServerPopupFailure, "Unable to write configuration file. Reason: '%s'\n",
             reason);
}

int SceneFile_c::FinishSave() {
    if (Close())
        return 1;
    // A failed close without a text of its own is told as an I/O error.
    TellSaveFailed(WriteFailure().empty() ? std::strerror(EIO) : WriteFailure().c_str());
    return 0;
}

void SceneFile_c::AbandonSave(const char* reason) {
    Abandon();
    TellSaveFailed(reason != nullptr ? reason : "");
}

int SceneFile_c::CheckHeader() {
    // The version field must lie within the file as well as the magic.
    if (Remaining() < kHeaderSize)
        return 0;
    const char* at = reinterpret_cast<const char*>(Cursor());
    if (std::strncmp(at, magic_, kMagicSize) != 0)
        return 0;
    const char* version = at + kMagicSize;
    // The version text sets the number readers see: "{1.1}" gives 2 and "{1.0}" gives 1. Any other
    // text rejects the file.
    if (std::strncmp(version, kVersionWritten, kVersionSize) == 0)
        SetVersion(2);
    else if (std::strncmp(version, kVersionLittleEndian, kVersionSize) == 0)
        SetVersion(1);
    else
        return 0;
    // The cursor moves past the header only once both fields have matched; a rejected header
    // leaves it where it was.
    Advance(static_cast<int>(kHeaderSize));
    return 1;
}

std::string CutShortText(const RecordFile_c& file, const char* kind, const char* shownPath) {
    const RecordFile_c::DataEnd end = file.FindDataEnd();
    if (!end.CutShort())
        return {};
    // An open block is named in preference to the broken record. With a file of 1000 bytes and a
    // block open since byte 900, the text says it was cut at byte 1000, inside a block that begins
    // at byte 900.
    const bool inBlock = end.openBlock != RecordFile_c::NoPosition;
    char text[800];
    std::snprintf(text, sizeof text,
                  "The %s file '%.500s' is incomplete: it was cut short at byte %zu, inside a %s "
                  "that begins at byte %zu.",
                  kind, shownPath, end.fileSize, inBlock ? "block" : "record",
                  inBlock ? end.openBlock : end.brokenRecord);
    return text;
}

// Returns true when there was a refusal and it has been told, which is the caller's sign to stop.
bool TellRefusal(const RecordFile_c& file, const char* kind, const char* shownPath, int exitCode) {
    if (file.Refusal().empty())
        return false;
    const std::string text = std::string("The ") + kind + " file '" + shownPath +
                             "' is refused: " + file.Refusal() + " Unable to continue.";
    msgprintf(0, 0, "%.250s\n", text.c_str());
    puprintf(0, 0, kServerPopupFailure, "%s\n", text.c_str());
    NoteStandAloneFailure(exitCode, text.c_str());
    return true;
}

void ReadConfigFile(const char* path) {
    if (path == nullptr)
        path = "";
    ConfigFile_c file;
    // Declared outside the try, the pause also covers the catch below, and every early return ends
    // it.
    ColorAllocationPause pause;
    try {
        // The file tells why it cannot be opened, once, on the error stream.
        if (!file.OpenRead(path))
            NoteStandAloneFailure(kExitConfigUnreadable, nullptr);
        // A cut file would draw part of its scene as though it were whole: a stand-alone run
        // refuses it before anything is loaded, a linked one loads what there is and tells.
        const std::string cut = CutShortText(file, "configuration", path);
        if (!cut.empty() && StandAloneMode()) {
            NoteStandAloneFailure(kExitConfigUnreadable, (cut + " Unable to continue.").c_str());
            return;
        }
        const SceneReadEnd end = ReadSceneBlocks(file, ConfigFileKind);
        // What was loaded before a refused block stays, as after an unknown kind.
        if (TellRefusal(file, "configuration", path, kExitConfigUnreadable))
            return;
        if (end == SceneReadEnd::UnrecognizedKind) {
            msgprintf(0, 0, "Unrecognized Start Code in '%s'. Unable to continue.\n", path);
            puprintf(0, 0, kServerPopupFailure,
                     "Unrecognized Start Code in '%s'. Unable to continue.\n", path);
            char cause[600];
            // The path is held to 500 characters so that the closing words always fit: 28 before
            // it and 22 after make 550 at most, within the 600 bytes.
            std::snprintf(cause, sizeof cause,
                          "Unrecognized Start Code in '%.500s'. Unable to continue.", path);
            NoteStandAloneFailure(kExitConfigUnreadable, cause);
            return;
        }
        // Each object the configuration asks for that could not be made was told as it was met:
        // a stand-alone run has no scene to draw without it.
        for (const std::string& told : file.ObjectsLeftOut())
            NoteStandAloneFailure(kExitLoadFailure, (told + " Unable to continue.").c_str());
        if (!cut.empty()) {
            msgprintf(0, 0, "%s\n", cut.c_str());
            puprintf(0, 0, kServerPopupFailure, "%s What it holds up to there is loaded.\n",
                     cut.c_str());
            return;
        }
        // A refused, unrecognized or cut file has returned before this point, so the message is
        // not sent for those.
        SndBackMsg(ConfigurationReadMsg{});
    } catch (ssError& error) {
        if (StandAloneMode())
            NoteStandAloneFailure(kExitConfigUnreadable, static_cast<const char*>(error.GetText()));
        else
            ReportUnreported(error);
    }
}

void WriteConfigFile(const char* path) {
    if (path == nullptr)
        path = "";
    ConfigFile_c file;
    try {
        file.OpenWrite(path);
        // Blocks are written in the order of kConfigWriteOrder, and a kind without a saver leaves
        // nothing in the file.
        for (int kind : kConfigWriteOrder)
            SaveConfigBlocks(file, kind, kSaveConfiguration);
        file.FinishSave();
    } catch (ssError& error) {
        ReportUnreported(error);
        // AbandonSave gives up the file instead of finishing it, and tells the error's text unless
        // a failure was told already.
        file.AbandonSave(static_cast<const char*>(error.GetText()));
    }
}
