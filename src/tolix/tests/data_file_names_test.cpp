// A data file opened by its name alone ("Sample", as the README's Fortran lines open the
// sample): a model written in C against the flat interface (c_caller/model.c) opens it in a
// folder that also holds other files of that name (the program itself built as "sample", an
// empty file), and reads every frame it wrote; a header in other letter case is found only where
// its own name is not there, and only a data file's header is taken so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "model_program.h"

namespace {

namespace fs = std::filesystem;

class DataFileNames : public DataFileFixture {
protected:
    // Runs the model with the words given, in the scratch folder, to its end.
    Ended Model(const std::vector<std::string>& words) const {
        return RunModelProgram(path(""), words);
    }

    // Every file of the scratch folder with its bytes.
    std::vector<std::pair<std::string, std::string>> Files() const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
            files.emplace_back(entry.path().filename().string(), fileBytes(entry.path().string()));
        std::sort(files.begin(), files.end());
        return files;
    }
};

// What lies beside the sample's files: a program (the model itself, as a program built from the
// README's lines is), or an empty file.
enum class Beside { Program, Empty };

struct Other {
    const char* name;
    Beside what;
};

TEST_F(DataFileNames, ANameGivenAloneFindsItsOwnHeaderBeforeOtherFilesOfTheName) {
    const struct Case {
        const char* title;
        // The header's name after the model made it as Sample.TLX (the same: not renamed).
        const char* header;
        std::vector<Other> others;
        // Whether a writer adds frames too.
        bool append;
    } cases[] = {
        {"a program built as sample", "Sample.TLX", {{"sample", Beside::Program}}, true},
        {"a program built as Sample", "Sample.TLX", {{"Sample", Beside::Program}}, false},
        {"an empty file SAMPLE", "Sample.TLX", {{"SAMPLE", Beside::Empty}}, false},
        {"the header in other case beside a program",
         "SAMPLE.TLX",
         {{"sample", Beside::Program}},
         true},
        // The name as given is a file there, but no header: the header in other case comes first.
        {"the header in other case beside a program built as Sample",
         "SAMPLE.TLX",
         {{"Sample", Beside::Program}},
         true},
        {"the header in other case beside an empty file of that case",
         "SAMPLE.TLX",
         {{"sample.tlx", Beside::Empty}, {"sample", Beside::Empty}},
         false},
        {"the header in lower case", "sample.tlx", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        ASSERT_EQ(Model({"create", "Sample", "3", "0"}).status, 0);
        if (std::string(c.header) != "Sample.TLX")
            fs::rename(path("Sample.TLX"), path(c.header));
        for (const Other& other : c.others) {
            if (other.what == Beside::Program)
                fs::copy_file(TOLIX_MODEL_PROGRAM, path(other.name));
            else
                std::ofstream(path(other.name)).flush();
        }
        const auto before = Files();

        const Ended read = Model({"check", "Sample", "3", "0"});
        EXPECT_EQ(read.status, 0) << read.output;
        EXPECT_NE(read.output.find("frames 3 of 3\nwhole\n"), std::string::npos) << read.output;
        if (c.append) {
            // A writer adds frames to the same data file.
            const Ended appended = Model({"append", "Sample", "2", "0"});
            EXPECT_EQ(appended.status, 0) << appended.output;
            const Ended again = Model({"check", "Sample", "5", "0"});
            EXPECT_EQ(again.status, 0) << again.output;
        }
        // The other files are as they were, and no new header was made.
        for (const Other& other : c.others) {
            const auto kept = std::find_if(before.begin(), before.end(), [&](const auto& file) {
                return file.first == other.name;
            });
            ASSERT_NE(kept, before.end());
            EXPECT_EQ(fileBytes(path(other.name)), kept->second) << other.name;
        }
        std::vector<std::string> names;
        for (const auto& file : Files())
            names.push_back(file.first);
        std::vector<std::string> wereThere;
        for (const auto& file : before)
            wereThere.push_back(file.first);
        EXPECT_EQ(names, wereThere);
    }
}

// Where the data file's header is in no case, a file whose name differs from the header's only
// in case is not taken for it: the open tells that no data set of the name is there.
TEST_F(DataFileNames, AFileInOtherCaseThatIsNoHeaderIsNotTaken) {
    fs::copy_file(TOLIX_MODEL_PROGRAM, path("sample"));
    std::ofstream(path("SAMPLE.TLX")) << "not a data file";
    const Ended read = Model({"check", "Sample", "3", "0"});
    EXPECT_EQ(read.status, 1) << read.output;
    EXPECT_NE(read.output.find("failed: mOpenDataFile: "), std::string::npos) << read.output;
    EXPECT_NE(read.output.find("Unable to locate DataSet: Sample\n"), std::string::npos)
        << read.output;
}

} // namespace
