// The file-kind sniffer: each kind from its first bytes, the map reader as the
// last judge, and read and open failures reported with the kind left as found.

#include "core/file_type.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pads the head with blanks, or cuts it, to exactly the given size, then overwrites four bytes at
// tagAt. A tag must therefore be four characters and fit inside the size, or the length changes.
// With 300, 199 and "DEVU", bytes 199 to 202 hold the tag.
std::string Bytes(const std::string& head, size_t size, size_t tagAt = 0, const char* tag = "") {
    std::string bytes = head;
    bytes.resize(size, ' ');
    if (*tag)
        bytes.replace(tagAt, 4, tag);
    return bytes;
}

TEST(FileType, KindsFromTheFirstBytes) {
    quor_test::ScratchDir scratch;
    struct Row {
        const char* name;
        // A std::string, because some heads hold a null byte that would end a plain C string.
        std::string bytes;
        int kind;
    };
    // The null after "{Quor_Config}" is added separately, and the "CDF" head is given its length.
    // The particle tag is found at byte 199 or at 531; a "quor3D**" file with neither is a data
    // file. The "\x7f" literal is split from "ELF" because E is a hex digit and would be read as
    // part of the escape.
    const Row rows[] = {
        {"config", Bytes(std::string("{Quor_Config}") + '\0', 64), FileType_c::kConfiguration},
        {"scene.iv", Bytes("#Inventor V2.1 ascii\n", 80), FileType_c::kInventor},
        {"macro", Bytes("{Quor_Macro}", 64), FileType_c::kMacro},
        {"list", Bytes("MAPLIST\nstates.map\n", 64), FileType_c::kMap},
        {"list2", Bytes("maplist of rivers", 64), FileType_c::kMap},
        {"data.nc", Bytes(std::string("CDF\x01", 4), 200), FileType_c::kNetCDF},
        {"particles", Bytes("quor3D**", 300, 199, "DEVU"), FileType_c::kParticles},
        {"particles2", Bytes("quor3D**", 600, 531, "DEVU"), FileType_c::kParticles},
        {"data.tlx", Bytes("quor3D**", 600), FileType_c::kDataFile},
        {"unknown",
         Bytes("\x7f"
               "ELF",
               64),
         FileType_c::kUnknown},
    };
    for (const Row& row : rows) {
        const std::string path = scratch.file(row.name);
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // Identify opens the file.
        std::ofstream(path, std::ios::binary) << row.bytes;
        FileType_c type(path);
        type.Identify();
        EXPECT_EQ(type.GetKind(), row.kind) << row.name;
        // Holds for the unknown row too: a file of no known kind is an answer, not an error.
        EXPECT_FALSE(type.Error()) << row.name << ": " << type.ErrorText();
    }
}

TEST(FileType, FailuresAreReportedWithTheKindFoundSoFar) {
    quor_test::ScratchDir scratch;
    struct Row {
        const char* name;
        std::string bytes; // none: the file is not made
        bool make;
        const char* text; // the error text after the path
    };
    // The first row is never made, so opening fails. The second has the right opening but only 14
    // bytes, too few for the header. The third has no tag at 199 and ends at 400, before the
    // second place at 531; at 600 bytes the same content is a plain data file.
    const Row rows[] = {
        {"missing", "", false, nullptr},
        {"short", std::string("{Quor_Config}") + '\0', true, "Unable to read header for file '"},
        {"devu400", Bytes("quor3D**", 400), true, "Unable to read DEVU header for file '"},
    };
    for (const Row& row : rows) {
        const std::string path = scratch.file(row.name);
        if (row.make)
            std::ofstream(path, std::ios::binary) << row.bytes;
        FileType_c type(path);
        type.Identify();
        EXPECT_TRUE(type.Error()) << row.name;
        EXPECT_EQ(type.GetKind(), FileType_c::kUnknown) << row.name;
        // Read failures end with the quoted path, while a failed open adds the system's reason
        // after it.
        if (row.text)
            EXPECT_EQ(type.ErrorText(), row.text + path + "'");
        else
            EXPECT_EQ(type.ErrorText(),
                      "Unable to open '" + path + "' - No such file or directory");
    }
}

TEST(FileType, AFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
    quor_test::ScratchDir scratch;
    const std::string fifo = scratch.file("coast.map");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = scratch.file("folder.map");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Two of the names end in .map, yet what the path is decides, before any content is read. The
    // device needs no making.
    const std::pair<std::string, const char*> rows[] = {
        {fifo, "it is a FIFO"}, {folder, "it is a directory"}, {"/dev/null", "it is a device"}};
    for (const auto& [path, reason] : rows) {
        // A FIFO that nobody writes to would hold an open for good: the program ends instead.
        alarm(30);
        FileType_c type(path);
        type.Identify();
        // Cancels the pending alarm, which would otherwise end the program during a later test.
        alarm(0);
        EXPECT_TRUE(type.Error()) << path;
        EXPECT_EQ(type.GetKind(), FileType_c::kUnknown) << path;
        EXPECT_EQ(type.ErrorText(), "Unable to open '" + path + "' - " + reason);
    }
}

TEST(FileType, TheMapReaderJudgesLast) {
    quor_test::ScratchDir scratch;
    // A DXF drawing of one line: the map reader takes it.
    const std::string dxf = scratch.file("coast.dxf");
    std::ofstream(dxf) << "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 10\n0.0\n 20\n0.0\n"
                          " 11\n1.0\n 21\n1.0\n  0\nENDSEC\n  0\nEOF\n"
                       << std::string(64, '\n');
    // The drawing starts with none of the marks tested above, so its kind can only come from the
    // map reader trying the file.
    FileType_c type(dxf);
    type.Identify();
    EXPECT_EQ(type.GetKind(), FileType_c::kMap);
    EXPECT_FALSE(type.Error());
}

} // namespace
