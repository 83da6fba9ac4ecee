// Writes the seed inputs of every fuzz target with the system's own writers.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "link/object_classes.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "link/shm_link.h"
#include "run_names.h"
#include "sample_data.h"
#include "seed_files.h"
#include "server_setup.h"
#include "ssclib/debug_log.h"

namespace fs = std::filesystem;

namespace {

using quor_fuzz::Load;
using quor_fuzz::Save;

// The sample files are written once into a temporary folder and cut into three kinds of seed: the
// header alone, each other file behind an index byte, and short edit lists. The `saved &=` form
// does not short-circuit, so after one failed write the rest are still tried and the result stays
// false.
bool DataFileSeeds(const fs::path& folder) {
    const fs::path sample = folder / "sample-data";
    fs::create_directories(sample);
    const std::string header = quor_fuzz::WriteSampleDataFile(sample.string());
    if (header.empty())
        return false;
    fs::create_directories(folder / "header");
    fs::create_directories(folder / "scheme");
    bool saved = Save(folder / "header" / "sample", Load(sample / header));
    // The scheme target picks its file by the first byte, in name order.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(sample))
        if (entry.is_regular_file() && entry.path().filename() != header)
            files.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no set order. Without the sort, index byte k could stand
    // for another file than the one whose bytes follow it.
    std::sort(files.begin(), files.end());
    for (size_t k = 0; k < files.size(); ++k)
        saved &= Save(folder / "scheme" / files[k],
                      std::string(1, static_cast<char>(k)) + Load(sample / files[k]));
    // Attribute edits of every file (the header first): the first variable's
    // kind and the file's model state, as the writers store them.
    fs::create_directories(folder / "ncedit");
    // The bound is inclusive because index 0 is the header and 1 to files.size() are the sorted
    // files: four files give edit-0 to edit-4.
    for (size_t k = 0; k <= files.size(); ++k) {
        std::string edits(1, static_cast<char>(k));
        const int32_t kind = 1;
        const int16_t running = 0;
        edits += std::string{0, 0, 3, 0} + std::string(reinterpret_cast<const char*>(&kind), 4);
        // The cast is needed because a plain 255 in a braced list of char is a narrowing error
        // where char is signed. With the index byte, an eight-byte edit and this six-byte one, a
        // seed is 15 bytes long.
        edits += std::string{static_cast<char>(255), 6, 2, 0} +
                 std::string(reinterpret_cast<const char*>(&running), 2);
        saved &= Save(folder / "ncedit" / ("edit-" + std::to_string(k)), edits);
    }
    fs::remove_all(sample);
    return saved;
}

bool AsciiSeeds(const fs::path& folder) {
    fs::create_directories(folder / "ascii");
    // Each table has its own separator and irregularity: spaces with a negative exponent number,
    // commas with a blank line and a longer last row, tabs with a space inside a name.
    const char* tables[] = {
        "station lat lon depth\n1 47.5 8.25 12\n2 47.75 8.5 -3.5e2\n3 48 9 0\n",
        "1,2,3\n4,5,6\n\n7,8,9,10\n",
        "time\tlevel\tname\n0\t1.5\talpha\n3600\t2.25\tbeta gamma\n",
    };
    bool saved = true;
    int n = 0;
    for (const char* table : tables)
        saved &= Save(folder / "ascii" / ("table" + std::to_string(n++)), table);
    return saved;
}

class ConfigWriter : public RecordFile_c {
public:
    void WriteHeader() override {
        // The zero fill pads both fields, the name in bytes 0 to 31 and the version in bytes 32 to
        // 41. All 42 bytes are written, so the padding is part of the header.
        char header[42] = {};
        std::snprintf(header, 32, "%s", "{Quor_Config}");
        std::snprintf(header + 32, 10, "%s", "{1.1}");
        if (!WriteRaw(header, sizeof header))
            GiveUpStream();
    }
    int CheckHeader() override { return 0; }
    int Includes(const char*) override { return 1; }
    void NoteNewObject(int) override {}
    void NoteUsedObject(int) override {}
    void NoteNewOperator(int) override {}
};

// Records of every type under tags that no block of a scene holds, so that the loaders pass over
// them: the first of six.
constexpr int kUnheldTag = 100;

bool RecordSeeds(const fs::path& folder) {
    fs::create_directories(folder / "record");
    const fs::path file = folder / "record" / "blocks";
    {
        ConfigWriter out;
        if (out.OpenWrite(file.c_str()) != 1)
            return false;
        // The value returned here must go back to the matching WriteBlockEnd. The inner block
        // opens and closes between the outer block's records, so the seed has records before,
        // inside and after a nested block.
        const int outer = out.WriteBlockStart(kDataObjectBlock, ObjectMap);
        const int16_t shorts[3] = {-1, 2, 32767};
        const int32_t ints[2] = {-70000, 5};
        const float floats[2] = {1.5f, -2.0f};
        const double doubles[1] = {0.1};
        // sizeof counts the terminating zero, so this record is 16 bytes for 15 visible
        // characters.
        const char text[] = "C:\\data\\run.tlx";
        out.WriteRecord(kUnheldTag, RecordInt16, sizeof shorts, shorts);
        out.WriteRecord(kUnheldTag + 1, RecordInt32, sizeof ints, ints);
        const int inner = out.WriteBlockStart(kDataSetInfoBlock, 0);
        out.WriteRecord(kUnheldTag + 2, RecordFloat, sizeof floats, floats);
        out.WriteBlockEnd(kDataSetInfoBlock, 0, inner);
        out.WriteRecord(kUnheldTag + 3, RecordDouble, sizeof doubles, doubles);
        out.WriteRecord(kUnheldTag + 4, RecordBytes, sizeof text, text);
        out.WriteBlockEnd(kDataObjectBlock, ObjectMap, outer);
        // The last record lies outside both blocks and has no payload at all.
        out.WriteRecord(kUnheldTag + 5, RecordBytes, 0, "");
        if (out.Close() != 1)
            return false;
    }
    return true;
}

bool RingSeeds(const fs::path& folder) {
    fs::create_directories(folder / "ring");
    const std::string suffix = quor_fuzz::OwnLinkSuffix("fuzzseed");
    // The suffix must be in the environment before the first Open below, and it is taken out again
    // once the last link is closed.
    setenv("QUOR_LINK_SUFFIX", suffix.c_str(), 1);
    ssDebugWriteTo("/dev/null");
    bool saved = true;
    for (int records = 1; records <= 3; ++records) {
        ShmComm_c front;
        front.Open(1);
        std::vector<unsigned char> message(200);
        for (int r = 0; r < records; ++r) {
            for (size_t k = 0; k < message.size(); ++k)
                message[k] = static_cast<unsigned char>(k * 7 + r);
            // Lengths are 40, 100 and 160 bytes for r = 0, 1 and 2, which stay within the 200-byte
            // buffer. More than three records would need a larger one: r = 3 already asks for 220.
            front.Put(message.data(), 40 + 60 * r);
        }
        const auto* headers = reinterpret_cast<const ShmRingHeader*>(front.Base());
        // A seed is the first 32 bytes followed by the used part of the second ring. The write
        // position counts from Base(), so subtracting kShmRingBStart gives the number of bytes
        // used. Both are read before Close, while Base() is still in use.
        std::string bytes(reinterpret_cast<const char*>(front.Base()), 32);
        bytes.append(reinterpret_cast<const char*>(front.Base()) + kShmRingBStart,
                     static_cast<size_t>(headers[1].write - kShmRingBStart));
        saved &= Save(folder / "ring" / ("records" + std::to_string(records)), bytes);
        front.Close();
    }
    unsetenv("QUOR_LINK_SUFFIX");
    return saved;
}

} // namespace

namespace quor_fuzz {

// Writes the seed inputs of every target into folder/<target>/; false when
// something could not be made.
bool WriteSeeds(const std::string& folder) {
    // The server's seeds are made in a working folder of their own.
    const fs::path root = fs::absolute(folder);
    std::error_code ignored;
    // Everything already in the given folder is deleted, so no seed of an earlier run stays
    // behind.
    fs::remove_all(root, ignored);
    fs::create_directories(root);
    // The chain stops at the first group that fails. The server's group changes the working folder
    // of the process, which is why root was made absolute first.
    return DataFileSeeds(root) && AsciiSeeds(root) && RecordSeeds(root) && RingSeeds(root) &&
           WriteMapSeeds(root.string()) && WriteServerSeeds(root.string());
}

} // namespace quor_fuzz

// The exit status is 2 for a wrong argument count, 1 when a seed group failed and 0 when all were
// written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (!quor_fuzz::WriteSeeds(argv[1])) {
        std::fprintf(stderr, "the seeds could not be written into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
