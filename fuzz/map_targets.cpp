// The map readers on arbitrary bytes: the bytes are a map file, opened with
// the coordinate mode left to detection and read to the end.
#include "fuzz_targets.h"
#include "private_scratch.h"

#include "maplib/dlgmap.h"
#include "ssclib/ss_error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The map reader is run here over one scratch file whose content and state change between passes,
// and small seed maps in each layout are written for it to start from. MapFile writes the input,
// and ReadMap opens it, lets a callback disturb the file and then reads segments until the stream
// stops being good. The scratch path is made once per process and reused by each input, so every
// pass depends on the file being rewritten or restored by the one before. The seeds are assembled
// from text groups and big-endian words by the small helpers and stored with Save.
const std::string& MapScratchFile() {
    static const std::string path = quor_fuzz::MakeScratchFolder("quor-fuzz-map-") + "/input";
    return path;
}

// Makes one DXF pair, the code right-aligned in three columns and the value on its own line:
// Group(0, "LINE") gives "  0", then "LINE". The buffer holds 96 bytes and snprintf cuts longer
// text, so values must stay short.
std::string Group(int code, const char* value) {
    char line[96];
    std::snprintf(line, sizeof line, "%3d\n%s\n", code, value);
    return line;
}

// Shifting puts the most significant byte first whatever the machine's own order: 2 becomes 00 00
// 00 02. The explicit length keeps the zero bytes, at which a plain C string would end.
std::string BigWord(uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    return std::string(bytes, 4);
}

// The float's bits are copied, not converted, so -80 is stored as C2 A0 00 00.
std::string BigFloat(float value) {
    uint32_t raw;
    std::memcpy(&raw, &value, 4);
    return BigWord(raw);
}

// A file that cannot be opened needs no check of its own: the stream is already failed, the write
// does nothing and the result is false.
bool Save(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

namespace quor_fuzz {

// Reads the map at the path to its end; what happens to the file after it
// was opened is up to the caller.
template <class AfterOpen> void ReadMap(const std::string& path, AfterOpen afterOpen) {
    try {
        dlgmap reader(path.c_str());
        // The callback runs after the constructor and before the first read, so a change to the
        // file meets a reader that already exists.
        afterOpen();
        // Every read consumes input or fails the stream; the bound only keeps
        // a pathological input short.
        for (int reads = 0; reader.good() && reads < 200000; ++reads) {
            MapSegment segment;
            // The comparison holds only for a NaN; its main effect is to touch the last point, so
            // that a segment whose count exceeds its storage shows up as a memory fault.
            if (reader.ReadSegment(segment) == 0 && segment.PointCount() > 0 &&
                segment.points.back().x != segment.points.back().x)
                segment.Free();
        }
    } catch (const clibError&) {
        // Memory ran out: the reader's own error.
    }
}

int MapFile(const uint8_t* data, size_t size) {
    const std::string& path = MapScratchFile();
    // Truncating on each call restores the full input after a pass that shortened or removed the
    // file.
    const auto write = [&] {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    };
    write();
    ReadMap(path, [] {});
    // A file that shrinks, and one that vanishes, while it is read.
    ReadMap(path, [&] {
        std::error_code ignored;
        fs::resize_file(path, size / 2, ignored);
    });
    // The previous pass left half of the input: of 9 bytes, 4 remained.
    write();
    ReadMap(path, [&] { std::remove(path.c_str()); });
    write();
    // A file without read permission, and a folder in place of a file.
    chmod(path.c_str(), 0);
    ReadMap(path, [] {});
    // Permissions are given back because the next input opens this same path for writing.
    chmod(path.c_str(), 0600);
    ReadMap(fs::path(path).parent_path().string(), [] {});
    return 0;
}

bool WriteMapSeeds(const std::string& folder) {
    const fs::path root = fs::path(folder) / "map";
    // This overload throws when the folder cannot be made, so false from this function means that
    // a seed file was not saved.
    fs::create_directories(root);
    bool saved = true;
    // The entities cover distinct paths: a plain line, an arc from 350 to 10 degrees that crosses
    // zero, and a polyline with flag 1, which closes it, holding a vertex flagged 16.
    const std::string dxf =
        Group(0, "SECTION") + Group(2, "TABLES") + Group(0, "TABLE") + Group(2, "LAYER") +
        Group(0, "LAYER") + Group(2, "COAST") + Group(62, "2") + Group(6, "CONTINUOUS") +
        Group(0, "ENDTAB") + Group(0, "ENDSEC") + Group(0, "SECTION") + Group(2, "ENTITIES") +
        Group(0, "LINE") + Group(8, "COAST") + Group(10, "1.5") + Group(20, "2") + Group(30, "0") +
        Group(11, "3") + Group(21, "4") + Group(0, "ARC") + Group(10, "0") + Group(20, "0") +
        Group(40, "1") + Group(50, "350") + Group(51, "10") + Group(0, "POLYLINE") +
        Group(70, "1") + Group(0, "VERTEX") + Group(10, "0") + Group(20, "0") + Group(0, "VERTEX") +
        Group(10, "1") + Group(20, "1") + Group(70, "16") + Group(0, "VERTEX") + Group(10, "2") +
        Group(20, "0") + Group(0, "SEQEND") + Group(0, "POINT") + Group(10, "5") + Group(20, "5") +
        Group(0, "ENDSEC") + Group(0, "EOF");
    // Results are gathered with &= so that one failed file does not keep the later seeds from
    // being written.
    saved &= Save(root / "dxf", dxf);
    // Each block is a count followed by that many coordinate pairs, here two points and then one.
    saved &= Save(root / "points", "2\n    -80.000000    25.000000    -79.000000    26.000000\n1\n"
                                   "    -81.000000    24.000000\n");
    // The first block of the points seed in binary form: a count and four floats, 20 bytes in all.
    std::string binary = BigWord(2) + BigFloat(-80) + BigFloat(25) + BigFloat(-79) + BigFloat(26);
    saved &= Save(root / "binary", binary);
    std::string title(40, ' ');
    // The first title byte is 'T' with its top bit set, 0xD4; the other 39 stay blanks.
    title[0] = static_cast<char>(0x80 | 'T');
    std::string newmap = "{NEWMAP}" + title + BigWord(1) + std::string(32, '\0') + BigWord(1);
    // The zero bytes are appended by count, since a literal would end at the first of them.
    newmap.append(20, '\0');
    newmap += BigWord(2) + BigWord(1) + BigFloat(1) + BigFloat(2) + BigFloat(3) + BigFloat(4) +
              BigWord(2) + BigWord(3);
    saved &= Save(root / "newmap", newmap);
    std::string dlg;
    const char* records[] = {"DLG SEED",
                             "TITLE",
                             "DATUM",
                             "          8    17     1                              4     1",
                             "P",
                             "P",
                             "P",
                             "P",
                             "P",
                             " 1.00000000000D+00 0.00000000000D+00 0.00000000000D+00 0.0D+00",
                             "C",
                             "C",
                             "C",
                             "C",
                             "                              1               1               1",
                             "                                    13",
                             "N",
                             "N",
                             "                                     0",
                             "L                                          2     1",
                             "        1.00        2.00        3.00        4.00",
                             "     2     3"};
    for (const char* record : records) {
        std::string line(record);
        // Records are fixed at 80 columns, so short ones are filled with blanks; with the newline
        // each takes 81 bytes.
        line.resize(80, ' ');
        dlg += line + "\n";
    }
    saved &= Save(root / "dlg", dlg);
    std::string french;
    const char* lines[] = {" $$$$C",
                           "H",
                           "H",
                           "H",
                           "H",
                           "H",
                           "  COORD",
                           "M",
                           "M",
                           "M",
                           "M",
                           "M",
                           " * SECTION",
                           "  FIL",
                           " 1",
                           "  ELEMENT",
                           "  VILLE    nat1",
                           " 2",
                           "    1.000     2.000      3.000     4.000"};
    // These lines keep their own lengths, unlike the padded records above.
    for (const char* line : lines)
        french += std::string(line) + "\n";
    saved &= Save(root / "french", french);
    return saved;
}

} // namespace quor_fuzz
