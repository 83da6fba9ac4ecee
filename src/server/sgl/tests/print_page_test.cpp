/*
 * Prints a scene through SGLPrint and judges the result from outside: the answer, the messages,
 * the files left in the folder, and what pdfinfo and a raster of the page show. Each test puts a
 * folder in outputFolder, installs hooks that read it, sets Scene(), selects a printer and then
 * prints. The same steps run against a folder that turns unwritable after one good page and
 * against a folder that does not exist, where SGLPrint must answer 0.
 */
#include "message_recorder.h"
#include "sgl_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace sgl_test;

namespace {

std::string printerRecord;

void KeepPrinterRecord(const char* record) {
    // Takes all 256 bytes, zeros included, because the record holds several texts at fixed places;
    // a plain string copy would end at the first zero.
    printerRecord.assign(record, 256);
}

// The server's output folder, as the server hands it to the layer.
std::string outputFolder;

const char* OutputFolder() {
    return outputFolder.c_str();
}

// The picture printed: a red disk on black.
void DiskScene() {
    SGLSetColor(11);
    SGLDisk(0, 0, 0, 80);
}

} // namespace

TEST(PrintPage, PrintedPageIsOnePdfPageWithThePicture) {
    quor_test::ScratchDir dir;
    outputFolder = dir.path().string();
    OffscreenWindow window(301, 200);
    SGLServerHooks hooks{};
    hooks.sendPrinter = KeepPrinterRecord;
    hooks.outputFolder = OutputFolder;
    SGLSetServerHooks(hooks);
    Scene() = DiskScene;

    // Printing needs a printer to be chosen first.
    EXPECT_EQ(SGLPrint(1, 0), 0);
    SGLSelectPrinter();
    // Must stop the test when it fails: the check of the folder reads from byte 52, past the end
    // of an empty record.
    ASSERT_EQ(printerRecord.size(), 256u);
    EXPECT_STREQ(printerRecord.c_str(), "PDF file printer");
    // The folder text starts at byte 52 and holds at most 43 characters, so a longer scratch path
    // is compared by its first 43.
    EXPECT_EQ(std::string(printerRecord.c_str() + 52), dir.path().string().substr(0, 43));

    MessageRecorder told;
    ASSERT_EQ(SGLPrint(1, 0), 1);
    const std::string page = dir.file("print-001.pdf");
    ASSERT_TRUE(std::filesystem::exists(page));
    // The front end names the page's file from this line.
    EXPECT_EQ(told.messages, std::vector<std::string>{"Printed page written to " + page + "\n"});
    EXPECT_TRUE(told.popups.empty());
    // A second print gets a page of its own.
    ASSERT_EQ(SGLPrint(1, 0), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("print-002.pdf")));

    const auto info = quor_test::runCommand("pdfinfo '" + page + "'");
    ASSERT_EQ(info.status, 0) << info.output;
    const size_t pages = info.output.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info.output;
    // Skips the six characters of "Pages:"; atoi passes over the blanks that follow.
    EXPECT_EQ(std::atoi(info.output.c_str() + pages + 6), 1) << info.output;
    EXPECT_NE(info.output.find("ZEL95/NT"), std::string::npos) << info.output;

    const auto raster =
        quor_test::runCommand("pdftoppm -r 36 -png '" + page + "' '" + dir.file("page") + "'");
    ASSERT_EQ(raster.status, 0) << raster.output;
    const auto probe = quor_test::runCommand(
        quor_test::python() +
        " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB');"
        " w, h = im.size; px = im.getdata();"
        " red = sum(1 for r, g, b in px if r > 200 and g < 40 and b < 40);"
        " print(w, h, red)\" '" +
        dir.file("page-1.png") + "'");
    ASSERT_EQ(probe.status, 0) << probe.output;
    // The zeros remain if the probe's output cannot be read, and then the width check fails. For a
    // page 306 pixels wide more than 306 * 306 / 100 = 936 red pixels are wanted.
    int w = 0, h = 0, red = 0;
    std::sscanf(probe.output.c_str(), "%d %d %d", &w, &h, &red);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, w); // a portrait page
    // The disk covers a clear share of the page's top part.
    EXPECT_GT(red, w * w / 100);
    SGLResetServerHooks();
}

// A page that cannot be written whole leaves no partial file, and the user is told why; pages
// already printed stay.
TEST(PrintPage, APageThatCannotBeWrittenLeavesNothingAndSaysWhy) {
    for (const quor_test::UnwritableFolder& c : quor_test::UnwritableFolders()) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small;
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        outputFolder = small.path().string();
        OffscreenWindow window(301, 200);
        SGLServerHooks hooks{};
        hooks.sendPrinter = KeepPrinterRecord;
        hooks.outputFolder = OutputFolder;
        SGLSetServerHooks(hooks);
        Scene() = DiskScene;
        SGLSelectPrinter();
        ASSERT_EQ(SGLPrint(1, 0), 1);
        const std::string first = small.file("print-001.pdf");
        const auto bytesOf = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string printed = bytesOf(first);
        // bytesOf gives an empty string for a missing file too, so this covers both cases.
        ASSERT_FALSE(printed.empty());
        c.spoil(small);

        MessageRecorder told;
        EXPECT_EQ(SGLPrint(1, 0), 0);
        const std::string second = small.file("print-002.pdf");
        const std::string text = "Unable to write print file " + second + ": " + c.reason;
        EXPECT_EQ(told.messages, std::vector<std::string>{text + "\n"});
        EXPECT_EQ(told.popups, std::vector<std::string>{text});
        // Compared inside EXPECT_TRUE so that a failure prints the message and not the bytes of
        // two PDF files.
        EXPECT_TRUE(bytesOf(first) == printed) << "the page printed before was changed";
        for (const auto& entry : std::filesystem::directory_iterator(small.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "print-001.pdf" || name == "filler") << "left behind: " << name;
        }
        SGLResetServerHooks();
        small.MakeWritable();
    }
}

TEST(PrintPage, UnwritablePrintFolderIsReported) {
    quor_test::ScratchDir dir;
    outputFolder = dir.file("no-such-folder");
    OffscreenWindow window(64, 48);
    SGLServerHooks hooks{};
    hooks.outputFolder = OutputFolder;
    SGLSetServerHooks(hooks);
    Scene() = DiskScene;
    SGLSelectPrinter();
    // A printer was selected above, so this 0 comes from the folder and not from a missing choice.
    EXPECT_EQ(SGLPrint(1, 0), 0);
    SGLResetServerHooks();
}
