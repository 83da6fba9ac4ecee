#include "picture/gif_writer.h"

#include "testing/file_bytes.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// An image as the writer takes it: bottom row first, rows of width + extra bytes.
struct SourceImage {
    int width = 0;
    int height = 0;
    int extra = 0;
    std::vector<uint8_t> pixels;
    std::vector<GIFColor> colours;

    uint8_t& at(int x, int yFromTop) {
        return pixels[static_cast<size_t>(height - 1 - yFromTop) * (width + extra) + x];
    }
};

SourceImage blankImage(int width, int height, int extra, int ncolours) {
    SourceImage image;
    image.width = width;
    image.height = height;
    image.extra = extra;
    // Bytes of the extra columns are set so that a writer that does not skip them shows it.
    image.pixels.assign(static_cast<size_t>(width + extra) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at(x, y) = 0;
    for (int k = 0; k < ncolours; ++k)
        image.colours.push_back({static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k * 7),
                                 static_cast<uint8_t>(k), 0x55});
    return image;
}

int writeGif(const std::string& path, const SourceImage& image) {
    return GIFWrite(path.c_str(), image.colours.data(), static_cast<int>(image.colours.size()),
                    image.pixels.data(), image.width, image.height, image.extra);
}

// What a reader must find: the indexes top row first at the width given, and
// the 256 colours as red, green, blue with black after the given ones.
std::string expectedIndexes(SourceImage& image) {
    const int w = image.width;
    std::string out(static_cast<size_t>(w) * image.height, '\0');
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            out[static_cast<size_t>(y) * w + x] = static_cast<char>(image.at(x, y));
    return out;
}

std::string expectedPalette(const SourceImage& image) {
    std::string out(768, '\0');
    for (size_t k = 0; k < image.colours.size() && k < 256; ++k) {
        out[3 * k] = static_cast<char>(image.colours[k].red);
        out[3 * k + 1] = static_cast<char>(image.colours[k].green);
        out[3 * k + 2] = static_cast<char>(image.colours[k].blue);
    }
    return out;
}

// Writes each image, then has Pillow and ImageMagick decode them all in one run.
void expectOutsideReadersAgree(const quor_test::ScratchDir& dir,
                               std::vector<std::pair<std::string, SourceImage>>& images) {
    std::string command =
        quor_test::python() + " " + QUOR_SOURCE_DIR "/src/picture/tests/gif_check.py";
    for (auto& [name, image] : images) {
        const std::string gif = dir.file(name + ".gif");
        ASSERT_EQ(writeGif(gif, image), 0) << name;
        writeFile(dir.file(name + ".idx"), expectedIndexes(image));
        writeFile(dir.file(name + ".pal"), expectedPalette(image));
        command += " " + gif + " " + dir.file(name + ".idx") + " " + dir.file(name + ".pal") + " " +
                   std::to_string(image.width) + " " + std::to_string(image.height);
    }
    const quor_test::CommandResult result = quor_test::runCommand(command + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
}

int openDescriptors() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(GIFWriter, OutsideReadersDecodeIndexesAndColours) {
    quor_test::ScratchDir dir;
    std::mt19937 random(12345);
    std::vector<std::pair<std::string, SourceImage>> images;

    images.emplace_back("one_pixel", blankImage(1, 1, 0, 256));
    images.back().second.at(0, 0) = 200;

    // One colour given: every other table entry must read as black.
    images.emplace_back("one_colour", blankImage(640, 480, 0, 1));

    SourceImage full = blankImage(1024, 768, 0, 256);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            full.at(x, y) = static_cast<uint8_t>(random());
    images.emplace_back("random_256", std::move(full));

    // Rows that differ from top to bottom, with extra bytes after each row and
    // a width that is no multiple of 4: shows row order, skipping and the width
    // kept at once.
    SourceImage rows = blankImage(37, 23, 3, 64);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            rows.at(x, y) = static_cast<uint8_t>((y * 2 + (x > 30)) % 64);
    images.emplace_back("rows_extra", std::move(rows));

    // Smooth and repeating pictures, whose long strings fill the string store
    // before the code numbers run out.
    SourceImage gradient = blankImage(800, 600, 0, 256);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            gradient.at(x, y) = static_cast<uint8_t>((x / 3 + y / 5) & 0xFF);
    images.emplace_back("gradient", std::move(gradient));
    for (int period : {97, 331, 1009}) {
        SourceImage repeating = blankImage(512, 400, 0, 256);
        std::vector<uint8_t> pattern(period);
        for (auto& b : pattern)
            b = static_cast<uint8_t>(random() % 24);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 512; ++x)
                repeating.at(x, y) = pattern[(y * 512 + x) % period];
        images.emplace_back("period_" + std::to_string(period), std::move(repeating));
    }
    // Runs of two colours, 5 to 60 long: the string store fills just as the
    // code numbers reach 2048, so the code width grows between the last code
    // and the clear code, which a decoder must then read 12 bits wide.
    SourceImage runs = blankImage(512, 512, 0, 2);
    std::mt19937 runRandom(1);
    size_t at = 0;
    for (int colour = 0; at < runs.pixels.size(); colour ^= 1) {
        const int length = 5 + static_cast<int>(runRandom() % 56);
        for (int k = 0; k < length && at < runs.pixels.size(); ++k)
            runs.pixels[at++] = colour;
        runRandom.discard(1); // this sequence of runs fills the store at code 2048
    }
    images.emplace_back("store_full_at_width_change", std::move(runs));
    expectOutsideReadersAgree(dir, images);
}

TEST(GIFWriter, FileLayout) {
    quor_test::ScratchDir dir;
    SourceImage image = blankImage(5, 2, 0, 3);
    image.at(4, 0) = 2;
    image.at(0, 1) = 1;
    const std::string path = dir.file("small.gif");
    ASSERT_EQ(writeGif(path, image), 0);
    const std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 793u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
    // Width 5 is written as 5: the picture is as wide as asked.
    EXPECT_EQ(bytes.substr(6, 7), std::string("\x05\x00\x02\x00\xF7\x00\x00", 7));
    // Table entries are red, green, blue, taken from {blue, green, red, reserved}.
    EXPECT_EQ(bytes.substr(13, 6), std::string("\x00\x00\xFF\x01\x07\xFE", 6));
    EXPECT_EQ(bytes.substr(13 + 9, 3), std::string("\0\0\0", 3));
    EXPECT_EQ(bytes.substr(13 + 765, 3), std::string("\0\0\0", 3));
    EXPECT_EQ(bytes.substr(781, 11), std::string("\x2C\0\0\0\0\x05\x00\x02\x00\x07\x08", 11));
    EXPECT_EQ(bytes.back(), ';');
}

TEST(GIFWriter, DataFillingOneSubBlockEndsWithEmptyBlock) {
    // 224 indexes that never repeat a pair give 224 codes of 9 bits, plus the
    // clear and end codes: 2034 bits, exactly 255 bytes.
    quor_test::ScratchDir dir;
    SourceImage image = blankImage(224, 1, 0, 256);
    for (int x = 0; x < 224; ++x)
        image.at(x, 0) = static_cast<uint8_t>(x);
    const std::string path = dir.file("block.gif");
    ASSERT_EQ(writeGif(path, image), 0);
    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 792u + 1 + 255 + 1 + 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes[792]), 255);
    EXPECT_EQ(bytes[792 + 256], '\0');
    EXPECT_EQ(bytes[792 + 257], ';');

    std::vector<std::pair<std::string, SourceImage>> images{{"block_check", image}};
    expectOutsideReadersAgree(dir, images);
}

TEST(GIFWriter, FailuresAreReportedAndCloseTheStream) {
    quor_test::ScratchDir dir;
    SourceImage small = blankImage(8, 8, 0, 2);
    SourceImage large = blankImage(1024, 768, 0, 256);
    std::mt19937 random(7);
    for (auto& p : large.pixels)
        p = static_cast<uint8_t>(random());

    const int before = openDescriptors();
    // A full disk: the small image fails only when the buffered data are
    // written at the close, the large one while it is written.
    EXPECT_NE(writeGif("/dev/full", small), 0);
    EXPECT_NE(writeGif("/dev/full", large), 0);
    EXPECT_NE(writeGif(dir.file("missing/x.gif"), small), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    EXPECT_EQ(openDescriptors(), before);
}

// A picture that cannot be written whole, in a full folder or a read-only one, leaves the older
// picture of that name as it was (outside readers still decode it) and says why; through a
// symbolic link the picture it points at is replaced and the link stays.
TEST(GIFWriter, AFailedWriteKeepsTheOlderPicture) {
    SourceImage older = blankImage(64, 48, 0, 4);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            older.at(x, y) = static_cast<uint8_t>((x / 8 + y / 8) % 4);
    SourceImage large = blankImage(1024, 768, 0, 256);
    std::mt19937 random(11);
    for (auto& p : large.pixels)
        p = static_cast<uint8_t>(random());
    for (const quor_test::UnwritableFolder& c : quor_test::UnwritableFolders()) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small;
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        const std::string path = small.file("QuorDump.gif");
        ASSERT_EQ(writeGif(path, older), 0);
        const std::string olderBytes = readFile(path);
        c.spoil(small);
        std::string reason;
        EXPECT_NE(GIFWrite(path.c_str(), large.colours.data(), 256, large.pixels.data(),
                           large.width, large.height, 0, &reason),
                  0);
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(readFile(path) == olderBytes) << "the older picture was changed";
        for (const auto& entry : std::filesystem::directory_iterator(small.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "QuorDump.gif" || name == "filler") << "left behind: " << name;
        }
        small.MakeWritable();
        // Still a picture the outside readers decode.
        quor_test::ScratchDir dir;
        std::filesystem::copy_file(path, dir.file("older.gif"));
        writeFile(dir.file("older.idx"), expectedIndexes(older));
        writeFile(dir.file("older.pal"), expectedPalette(older));
        const quor_test::CommandResult check = quor_test::runCommand(
            quor_test::python() + " " + QUOR_SOURCE_DIR "/src/picture/tests/gif_check.py " +
            dir.file("older.gif") + " " + dir.file("older.idx") + " " + dir.file("older.pal") +
            " 64 48 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
    }

    quor_test::ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "pictures");
    ASSERT_EQ(writeGif(dir.file("pictures/QuorDump.gif"), older), 0);
    const std::string link = dir.file("QuorDump.gif");
    std::filesystem::create_symlink("pictures/QuorDump.gif", link);
    ASSERT_EQ(writeGif(link, large), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_GT(readFile(dir.file("pictures/QuorDump.gif")).size(), 100000u);
}

TEST(GIFWriter, ImpossibleImagesWriteNoFile) {
    quor_test::ScratchDir dir;
    std::vector<uint8_t> pixels(16, 1);
    std::vector<GIFColor> colours(2, GIFColor{1, 2, 3, 0});
    struct Case {
        const char* name;
        int ncolours;
        int width;
        int height;
        int extra;
        bool nullColours;
    };
    const Case cases[] = {
        {"zero_width", 2, 0, 4, 0, false},
        {"zero_height", 2, 4, 0, 0, false},
        {"negative_extra", 2, 4, 4, -1, false},
        {"too_wide", 2, 65536, 1, 0, false},
        {"too_high", 2, 1, 65536, 0, false},
        {"no_colours", 2, 4, 4, 0, true},
        // Widths near the largest int.
        {"int_max_width", 2, INT_MAX, 1, 0, false},
        {"int_max_width_less_2", 2, INT_MAX - 2, 2, 0, false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".gif");
        // Sizes too large for a GIF are refused before the pixels are touched.
        EXPECT_NE(GIFWrite(path.c_str(), c.nullColours ? nullptr : colours.data(), c.ncolours,
                           pixels.data(), c.width, c.height, c.extra),
                  0)
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    EXPECT_NE(GIFWrite(dir.file("no_pixels.gif").c_str(), colours.data(), 2, nullptr, 4, 4, 0), 0);
}

} // namespace
