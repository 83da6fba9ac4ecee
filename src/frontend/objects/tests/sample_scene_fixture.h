#pragma once

// A front end linked to the real graphics server, with the sample's data files and the sample
// scene's configuration ("scene.cfg") made in the test's folder and the graphics window open:
// for the tests that drive the windows against the server, on an X display of their own.

#include "front_end_fixture.h"

#include "core/program_globals.h"
#include "gui/application.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace front_end_test {

class SampleSceneTest : public FrontEndTest {
protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        FrontEndTest::SetUp();
        static int count = 0;
        setenv("QUOR_LINK_SUFFIX",
               quor_test::RunNamePart(Format("_scene_%d_%d", static_cast<int>(getpid()), ++count))
                   .c_str(),
               1);
        RootFolder = QUOR_BINARY_DIR;
        OutputFolder = scratch.path().string();
        InputFolder = scratch.path().string();
        const std::string header = MakeSample(TOLIX_SAMPLE_PROGRAM);
        ASSERT_FALSE(header.empty());
        ASSERT_EQ(quor_test::runCommand(std::string(QUOR_SAMPLE_SCENE_PROGRAM) + " " + header +
                                        " " + scratch.file("scene.cfg"))
                      .status,
                  0);
        DataTreeCreate(mainWindow.get(), MainArchive());
        ObjectWindowCreate(mainWindow.get(), MainArchive());
        ColorEditorInit(mainWindow.get(), PopupsArchive());
        ShareColorsSelectorInit(mainWindow.get(), PopupsArchive());
        StartServer([this](auto done, double seconds) { return Pump(done, seconds); });
    }
    void TearDown() override {
        QuitServer([this](auto done, double seconds) { return Pump(done, seconds); });
        unsetenv("QUOR_LINK_SUFFIX");
        FrontEndTest::TearDown();
    }

    // The server's picture of the scene now (command 55), as a GIF in the test's folder; a copy is
    // kept for review in the build's "screenshots/<folder>".
    std::string ServerPicture(const std::string& name, const std::string& folder) {
        EXPECT_TRUE(Drawn()) << "the server did not draw before picture " << name;
        const std::string path = scratch.file(name + ".gif");
        SndMsg(DumpImageCmd{.kind = 0, .fileName = path});
        uintmax_t size = 0;
        EXPECT_TRUE(Pump(
            [&] {
                std::error_code error;
                const uintmax_t now = std::filesystem::file_size(path, error);
                const bool stable = !error && now > 0 && now == size;
                size = error ? 0 : now;
                return stable;
            },
            60))
            << "no picture " << name;
        const std::filesystem::path kept =
            std::filesystem::path(QUOR_BINARY_DIR) / "screenshots" / folder;
        std::error_code error;
        std::filesystem::create_directories(kept, error);
        std::filesystem::copy_file(path, kept / (name + ".gif"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        return path;
    }
};

} // namespace front_end_test
