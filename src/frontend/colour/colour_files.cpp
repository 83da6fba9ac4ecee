#include "colour/colour_files.h"

#include "colour/colour_controls.h"
#include "colour/colour_map_editor.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "platform/file_replacement.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

const char* Program() {
    return ProgramName.c_str();
}

uint32_t BigEndian(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

int32_t BigEndianInt(const unsigned char* bytes) {
    return static_cast<int32_t>(BigEndian(bytes));
}

float BigEndianFloat(const unsigned char* bytes) {
    const uint32_t bits = BigEndian(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutBigEndian(std::vector<unsigned char>& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

void PutBigEndian(std::vector<unsigned char>& out, int32_t value) {
    PutBigEndian(out, static_cast<uint32_t>(value));
}

void PutBigEndian(std::vector<unsigned char>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutBigEndian(out, bits);
}

// A stored channel (value × 256) back to 0-255: times 1/256 truncated towards zero, kept within
// the channel's range.
int32_t Channel(int32_t stored) {
    const auto value = static_cast<int32_t>(static_cast<double>(stored) * 0.00390625);
    return std::clamp(value, 0, 255);
}

std::vector<unsigned char> Header(const char* text) {
    std::vector<unsigned char> header(64, 0);
    std::memcpy(header.data(), text, std::strlen(text));
    return header;
}

// The first bytes of a file, up to 64; the count read (0 when none).
size_t ReadHeader(std::FILE* file, char (&header)[64]) {
    std::memset(header, 0, sizeof header);
    return std::fread(header, 1, sizeof header, file);
}

std::string HeaderText(const char (&header)[64]) {
    return std::string(header, strnlen(header, sizeof header));
}

// Writes the blocks to a new file beside the path and puts it in the path's place (through a
// symbolic link, in the place of the file it leads to), keeping the old file's mode. Until then
// the old file stays whole. The open failure and the write failure are reported by the callbacks
// given.
template <class OpenFailed, class WriteFailed>
bool WriteReplacing(const std::string& path, const std::vector<std::vector<unsigned char>>& blocks,
                    OpenFailed openFailed, WriteFailed writeFailed) {
    platform::FileReplacement file(path);
    if (!file.IsOpen()) {
        openFailed();
        return false;
    }
    for (const auto& block : blocks) {
        if (!file.Write(block.data(), block.size())) {
            file.Discard();
            writeFailed();
            return false;
        }
    }
    if (!file.Commit()) {
        writeFailed();
        return false;
    }
    return true;
}

// WriteReplacing that reports a failure as the colour-map and scale writers do, the message-log
// line after the program's name.
bool WriteReplacingNamed(const std::string& path,
                         const std::vector<std::vector<unsigned char>>& blocks) {
    const char* name = path.c_str();
    return WriteReplacing(
        path, blocks,
        [&] {
            msgprintf(0, 0, "%s: Unable to Open file %s\n", Program(), name);
            puprintf(0, 0, kPopupError, "Unable to write colormap file '%s'.", name);
        },
        [&] {
            msgprintf(0, 0, "%s: Unable to write to %s\n", Program(), name);
            puprintf(0, 0, kPopupError, "Unable to write to '%s'.", name);
        });
}

// Opens a colour file and reads its identification text into `header` (`got` bytes). A file
// that cannot be opened or gives no header is reported, to the message log with the program's
// name in front when `named`, and gives null.
File OpenColourFile(const char* name, bool named, char (&header)[64], size_t& got) {
    const std::string prefix = named ? std::string(Program()) + ": " : std::string();
    File file(std::fopen(name, "rb"));
    if (!file) {
        msgprintf(0, 0, "%sUnable to Open file %s\n", prefix.c_str(), name);
        puprintf(0, 0, kPopupError, "Unable to open file '%s'.", name);
        return nullptr;
    }
    got = ReadHeader(file.get(), header);
    if (got == 0) {
        msgprintf(0, 0, "%sUnable to read %s\n", prefix.c_str(), name);
        puprintf(0, 0, kPopupError, "Unable to read file '%s'.", name);
        return nullptr;
    }
    return file;
}

// Whether the header begins with the 11 characters of `prefix`. A file that does not is reported
// as no colour file: the pop-up is every reader's, the message-log line starts with `lead`.
bool HasKindPrefix(const char* name, const char (&header)[64], size_t got, const char* prefix,
                   const std::string& lead) {
    if (got >= 11 && std::memcmp(header, prefix, 11) == 0)
        return true;
    puprintf(0, 0, kPopupError, "The file %s \nis not a quor3D color file", name);
    msgprintf(0, 0, "%sThe file %s \n\tis not a quor3D color file\n", lead.c_str(), name);
    return false;
}

// Reports a file of the right kind (`kindWord`: "color" or "scale") in a version the reader does
// not read; the message-log line starts with `lead`.
void TellIncompatibleFormat(const char* name, const char* kindWord, const std::string& lead) {
    puprintf(0, 0, kPopupError, "The file %s\nis an incompatible format quor3D %s file", name,
             kindWord);
    msgprintf(0, 0, "%sThe file %s\n\tis an incompatible format quor3D %s file\n", lead.c_str(),
              name, kindWord);
}

// A kind of file that one header version is read of, and one older version refused in its own
// words.
struct VersionedHeader {
    const char* prefix;     // the 11 characters every file of the kind begins with
    const char* current;    // the header read
    const char* old;        // the older header refused
    const char* oldRefusal; // the pop-up that refuses it
    const char* kindWord;   // "color" or "scale" in the report of another version
    // After the program's name, the start of the message-log line of a file without the prefix.
    const char* notOfKindLead;
};

constexpr VersionedHeader kColorMapKind = {.prefix = "QUOR_COLOR_",
                                           .current = kColorMapHeader,
                                           .old = "QUOR_COLOR_1.0",
                                           .oldRefusal = "Unable to read 1.0 color files in NT",
                                           .kindWord = "color",
                                           .notOfKindLead = ""};
constexpr VersionedHeader kScaleKind = {.prefix = "QUOR_SCALE_",
                                        .current = kScaleHeader,
                                        .old = "QUOR_SCALE_1.0",
                                        .oldRefusal = "Scale file format 1.0 is not supported",
                                        .kindWord = "scale",
                                        .notOfKindLead = "LoadColorsOkCallback: "};

// Whether a colour-map or scale file has the header read; a file that has not is reported.
bool HasCurrentHeader(const char* name, const char (&header)[64], size_t got,
                      const VersionedHeader& kind) {
    const std::string program = std::string(Program()) + ": ";
    if (!HasKindPrefix(name, header, got, kind.prefix, program + kind.notOfKindLead))
        return false;
    const std::string text = HeaderText(header);
    if (text == kind.old) {
        puprintf(0, 0, kPopupError, "%s", kind.oldRefusal);
        return false;
    }
    if (text != kind.current) {
        TellIncompatibleFormat(name, kind.kindWord, program + "LoadColorsOkCallback: ");
        return false;
    }
    return true;
}

// Opens a colour-map or scale file and reads its header, as OpenColourFile does; null, after the
// report, unless the header is the one read.
File OpenCurrentFile(const char* name, const VersionedHeader& kind, char (&header)[64],
                     size_t& got) {
    File file = OpenColourFile(name, true, header, got);
    if (!file || !HasCurrentHeader(name, header, got, kind))
        return nullptr;
    return file;
}

} // namespace

// ---- Colour maps ----------------------------------------------------------------------------

bool ReadColorMapFile(const std::string& path, std::vector<ColorEntry>& entries) {
    const char* name = path.c_str();
    char header[64];
    size_t got = 0;
    const File file = OpenCurrentFile(name, kColorMapKind, header, got);
    if (!file)
        return false;
    auto unreadable = [&] {
        msgprintf(0, 0, "%s: Unable to read from %s\n", Program(), name);
        puprintf(0, 0, kPopupError, "Unable to read from file '%s'.", name);
        return false;
    };
    unsigned char countBytes[4];
    if (got < sizeof header || std::fread(countBytes, 1, 4, file.get()) != 4)
        return unreadable();
    const int32_t count = BigEndianInt(countBytes);
    // A count beyond the colour table cannot be a colour map: nothing is allocated for it.
    if (count < 1 || count > kMaxColorMapEntries)
        return unreadable();
    std::vector<unsigned char> body(static_cast<size_t>(count) * 20);
    if (std::fread(body.data(), 1, body.size(), file.get()) != body.size())
        return unreadable();
    std::vector<ColorEntry> read(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char* record = body.data() + static_cast<size_t>(i) * 20;
        read[i].red = Channel(BigEndianInt(record));
        read[i].green = Channel(BigEndianInt(record + 4));
        read[i].blue = Channel(BigEndianInt(record + 8));
        read[i].hold = BigEndianInt(record + 12);
        read[i].position = BigEndianFloat(record + 16);
    }
    entries = std::move(read);
    return true;
}

bool WriteColorMapFile(const std::string& path, const std::vector<ColorEntry>& entries) {
    std::vector<unsigned char> body;
    PutBigEndian(body, static_cast<int32_t>(entries.size()));
    for (const ColorEntry& entry : entries) {
        PutBigEndian(body, entry.red * 256);
        PutBigEndian(body, entry.green * 256);
        PutBigEndian(body, entry.blue * 256);
        PutBigEndian(body, entry.hold);
        PutBigEndian(body, entry.position);
    }
    return WriteReplacingNamed(path, {Header(kColorMapHeader), body});
}

int ColorControl_c::LoadFile(const std::string& path) {
    if (!HasRange())
        return 0;
    std::vector<ColorEntry> read;
    try {
        if (!ReadColorMapFile(path, read))
            return 0;
        Resample(read.data(), static_cast<int>(read.size()));
    } catch (const std::bad_alloc&) {
        puprintf(0, 0, kPopupError, "Unable to allocate memory");
        return 0;
    }
    if (MultiColorEditor_c* editor = ColorEditor(); editor && editor->CurrentControl() == this)
        editor->SetControl(this);
    SetEdited(1);
    return 1;
}

int ColorControl_c::SaveFile(const std::string& path) {
    if (!HasRange())
        return 0;
    return WriteColorMapFile(path, Entries()) ? 1 : 0;
}

// ---- Reserved colours -----------------------------------------------------------------------

bool ReadReservedColorFile(const std::string& path, ReservedColors& colours) {
    const char* name = path.c_str();
    char header[64];
    size_t got = 0;
    const File file = OpenColourFile(name, false, header, got);
    if (!file)
        return false;
    if (!HasKindPrefix(name, header, got, "QUOR_COLOR_", "LoadColorsOkCallback: "))
        return false;
    const std::string text = HeaderText(header);
    if (text == kColorMapHeader) {
        puprintf(0, 0, kPopupError, "The file %s\n is not a reserved color format file", name);
        msgprintf(0, 0, "The file %s\n is not a reserved color format file\n", name);
        return false;
    }
    ReservedColors read;
    if (text == kReservedColorHeader) {
        std::array<int32_t, kReservedColors>* channels[3] = {&read.red, &read.green, &read.blue};
        for (auto* channel : channels) {
            unsigned char block[kReservedColors * 4];
            if (got < sizeof header ||
                std::fread(block, 1, sizeof block, file.get()) != sizeof block) {
                msgprintf(0, 0, "Unable to read from %s\n", name);
                puprintf(0, 0, kPopupError, "Unable to read from file '%s'.", name);
                return false;
            }
            for (int k = 0; k < kReservedColors; ++k)
                (*channel)[k] = Channel(BigEndianInt(block + 4 * k));
        }
    } else if (text == kOldReservedColorHeader) {
        unsigned char block[kReservedColors * 12];
        if (got < sizeof header || std::fread(block, 1, sizeof block, file.get()) != sizeof block) {
            msgprintf(0, 0, "%s: Unable to read from %s \n", Program(), name);
            puprintf(0, 0, kPopupError, "Unable to read from file '%s'.\n", name);
            return false;
        }
        for (int k = 0; k < kReservedColors; ++k) {
            const unsigned char* record = block + 12 * k;
            auto channel = [&](int at) {
                return Channel(static_cast<int32_t>(record[at]) << 8 | record[at + 1]);
            };
            read.red[k] = channel(4);
            read.green[k] = channel(6);
            read.blue[k] = channel(8);
        }
    } else {
        TellIncompatibleFormat(name, "color", "LoadColorsOkCallback: ");
        return false;
    }
    colours = read;
    return true;
}

bool WriteReservedColorFile(const std::string& path, const ReservedColors& colours) {
    const char* name = path.c_str();
    std::vector<unsigned char> blocks[3];
    const std::array<int32_t, kReservedColors>* channels[3] = {&colours.red, &colours.green,
                                                               &colours.blue};
    for (int c = 0; c < 3; ++c)
        for (int32_t value : *channels[c])
            PutBigEndian(blocks[c], value * 256);
    return WriteReplacing(
        path, {Header(kReservedColorHeader), blocks[0], blocks[1], blocks[2]},
        [&] {
            msgprintf(0, 0, "Unable to Open file %s\n", name);
            puprintf(0, 0, kPopupError, "Unable to write colormap file '%s'.", name);
        },
        [&] {
            msgprintf(0, 0, "Unable to write to '%s'.\n", name);
            puprintf(0, 0, kPopupError, "Unable to write to '%s'.", name);
        });
}

// ---- Scales ---------------------------------------------------------------------------------

bool ReadScaleFile(const std::string& path, ScaleTable& table) {
    const char* name = path.c_str();
    char header[64];
    size_t got = 0;
    const File file = OpenCurrentFile(name, kScaleKind, header, got);
    if (!file)
        return false;
    unsigned char body[kScaleTableSize];
    const size_t read = got < sizeof header ? 0 : std::fread(body, 1, sizeof body, file.get());
    const size_t records = read / 8;
    if (records == 0) {
        msgprintf(0, 0, "%s: Unable to read from %s\n", Program(), name);
        puprintf(0, 0, kPopupError, "Unable to read from file '%s'.", name);
        return false;
    }
    for (size_t i = 0; i < table.size(); ++i) {
        if (i < records) {
            table[i].value = BigEndianFloat(body + 8 * i);
            table[i].set = BigEndianInt(body + 8 * i + 4);
        } else {
            table[i] = kEmptyScaleEntry;
        }
    }
    return true;
}

bool WriteScaleFile(const std::string& path, const ScaleTable& table) {
    std::vector<unsigned char> body;
    for (const ScaleEntry& entry : table) {
        PutBigEndian(body, entry.value);
        PutBigEndian(body, entry.set);
    }
    return WriteReplacingNamed(path, {Header(kScaleHeader), body});
}
