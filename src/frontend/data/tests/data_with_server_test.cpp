// The data unit against the real graphics server and the sample data set, on an X display of its
// own: the data tree fills from the server's back-messages and tells the server what the user
// chooses, the inspect tool's rows reach the inspection window, a variable requested through the
// derived-variable dialog and chosen in the calculator's own dialog joins the tree and is drawn,
// and a sounding of the sample's plume picked with the Skew-T tool comes back as columns that
// draw the Skew-T/log-p diagram, saved as a GIF that Pillow reads; a configuration that fails
// empties the tree and is told once; a data file the server cannot build ends its load and is told
// with the server's reason. Pictures of the windows are kept beside the build for review.
#include "front_end_fixture.h"
#include "link_codec_check.h"

#include "controls/slicer_dialog.h"
#include "controls/tool_palette.h"
#include "core/program_globals.h"
#include "core/startup_config.h"
#include "data/data_tree.h"
#include "data/derived_dialog.h"
#include "data/inspect_dialog.h"
#include "data/skew_dialogs.h"
#include "gui/application.h"
#include "platform/private_folder.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

namespace {

using front_end_test::MainArchive;
using front_end_test::PopupsArchive;
using front_end_test::Squeezed;

std::vector<std::string> Rows(const QListWidget* box) {
    std::vector<std::string> rows;
    for (int i = 0; box && i < box->count(); ++i)
        rows.push_back(box->item(i)->text().toStdString());
    return rows;
}

class DataWithServerTest : public front_end_test::FrontEndTest {
protected:
    using SentCommand = front_end_test::SentCommand;

    void SetUp() override {
        FrontEndTest::SetUp();
        static int count = 0;
        setenv("QUOR_LINK_SUFFIX",
               quor_test::RunNamePart(Format("_data_%d_%d", static_cast<int>(getpid()), ++count))
                   .c_str(),
               1);
        MakeRoot();
        // The calculator the server starts shows its dialogs on this display, not off screen
        // as this process's own windows are (its application is made already).
        unsetenv("QT_QPA_PLATFORM");
        OutputFolder = scratch.path().string();
        InputFolder = scratch.path().string();
        header = MakeSample(TOLIX_SAMPLE_PROGRAM);
        ASSERT_FALSE(header.empty());
        tree = dynamic_cast<DataTreeDialog*>(DataTreeCreate(mainWindow.get(), MainArchive()));
        ASSERT_NE(tree, nullptr);
        ObjectWindowCreate(mainWindow.get(), MainArchive());
        ToolPaletteCreate(mainWindow.get(), MainArchive());
        StartServer([this](auto done, double seconds) { return Pump(done, seconds); });
    }
    void TearDown() override {
        QuitServer([this](auto done, double seconds) { return Pump(done, seconds); });
        ToolPaletteClose();
        SetSlicerPeers({});
        unsetenv("QUOR_LINK_SUFFIX");
        unsetenv("QUOR_PATH");
        unsetenv("XDG_DATA_HOME");
        FrontEndTest::TearDown();
    }

    // A root folder of the test's own: the build's folders, and a bin folder with the build's
    // programs and the calculator's saved definitions (wind speed), which the calculator the
    // server starts reads through QUOR_PATH.
    void MakeRoot() {
        namespace fs = std::filesystem;
        const fs::path build = QUOR_BINARY_DIR, root = scratch.path() / "root";
        fs::create_directories(root / "bin");
        for (const auto& entry : fs::directory_iterator(build))
            if (entry.is_directory() && entry.path().filename() != "bin")
                fs::create_directory_symlink(entry.path(), root / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(build / "bin"))
            fs::create_symlink(entry.path(), root / "bin" / entry.path().filename());
        std::ofstream(root / "bin" / "scalars.drvd")
            << "!\n{NAME}=WindSpeed[\n{UNITS}=\"m/s\"\n{COMMENT}=\"horizontal speed\"\n"
               "{NUMRSCALARS}=2\n{RSCALAR}=\"V\"\n{RSCALAR}=\"U\"\n"
               "$Sqrt( U[] ^ 2 + V[] ^ 2 )#\n@\n";
        RootFolder = root.string();
        setenv("QUOR_PATH", RootFolder.c_str(), 1);
        // Saved definitions of the user's would come before the root's.
        setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
    }

    QListWidget* Box(const char* name) const { return tree->Find<gui::ListBox>(name); }
    // A press on a row of a list box, as the user makes it.
    void Press(const char* name, int row) {
        QCoreApplication::processEvents();
        QListWidget* box = Box(name);
        ASSERT_NE(box->item(row), nullptr) << name << " " << row;
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {},
                          box->visualItemRect(box->item(row)).center());
    }

    // Loads the sample through the data tree and waits for the server's answer.
    void LoadSample() {
        tree->LoadFile(header);
        ASSERT_TRUE(Pump([this] { return !Received<FileLoadedMsg>().empty(); }, 120))
            << "no load answer";
        ASSERT_TRUE(Settled()) << "the server did not answer after the load";
    }

    // The data set of the sample's class with the name.
    int32_t DataSetId(const std::string& name) const {
        for (const NewDataSetMsg& set : Received<NewDataSetMsg>())
            if (set.name == name)
                return set.dataSetId;
        return -1;
    }
    int32_t ClassId() const {
        const auto classes = Received<NewDataClassMsg>();
        return classes.empty() ? -1 : classes.front().classId;
    }

    // The slice the server made on the data set (an automatic slice or one made by the slicer).
    int32_t SliceOf(int32_t dataSetId, const std::string& name = "") const {
        for (const NewObjectMsg& object : Received<NewObjectMsg>())
            if (object.objectClass == ObjectSlice && object.dataSetId == dataSetId &&
                (name.empty() || object.name == name))
                return object.objectId;
        return -1;
    }
    // Shows the slice's operator of the kind with the variable chosen in the data tree, as its
    // row's Set button does, and waits for the picture.
    void ShowOperator(int32_t sliceId, int32_t kind) {
        ObjectEntry_c* slice = FindObjectEntry(sliceId);
        ASSERT_NE(slice, nullptr) << "no object " << sliceId;
        for (const auto& op : slice->Operators())
            if (op->Kind() == kind) {
                op->Set();
                EXPECT_TRUE(Drawn()) << "the server did not draw operator " << kind;
                return;
            }
        ADD_FAILURE() << "no operator of kind " << kind << " on object " << sliceId;
    }

    // Presses the left button at a place of the graphics window, with the tool of the palette.
    void PressInGraphicsWindow(const std::string& tool, int x, int y) {
        SelectToolByName(tool);
        // The palette selects the tool once the server has told its id; the server has it once
        // it answers after that.
        ASSERT_TRUE(Pump([] { return !ToolSelectionPending(); }, 30)) << tool << " not selected";
        ASSERT_TRUE(Settled()) << "the server did not answer after selecting " << tool;
        const quor_test::CommandResult pressed = quor_test::runCommand(
            "w=$(xdotool search --name '^Graphics Window$' | head -n 1) && xdotool mousemove "
            "--window $w " +
            std::to_string(x) + " " + std::to_string(y) + " click 1 && echo pressed");
        ASSERT_NE(pressed.output.find("pressed"), std::string::npos) << pressed.output;
    }

    // The graphics window as the X server shows it, kept for review; answers the drawn pixel
    // nearest its centre (the place to press to hit what is drawn).
    QPoint KeepGraphicsWindow(const std::string& name) {
        const std::string path = Kept(name + ".png");
        quor_test::runCommand("import -window \"$(xdotool search --name '^Graphics Window$' | "
                              "head -n 1)\" '" +
                              path + "'");
        const QImage picture(QString::fromStdString(path));
        const QPoint centre(picture.width() / 2, picture.height() / 2);
        for (int r = 0; r < std::min(picture.width(), picture.height()) / 2; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if ((std::abs(dx) == r || std::abs(dy) == r) &&
                        (picture.pixel(centre + QPoint(dx, dy)) & 0xffffff) != 0)
                        return centre + QPoint(dx, dy);
        // Nothing drawn in colour: the centre, which the view of a loaded data set fills.
        return centre;
    }
    static std::string Kept(const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(QUOR_BINARY_DIR) / "screenshots" / "frontend_data";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        return (folder / name).string();
    }
    static void Picture(QWidget* window, const std::string& name) {
        window->grab().save(QString::fromStdString(Kept(name + ".png")));
    }

    // Checks every command of the table with the link's own codec; each case is the command's
    // type and its fields as JSON.
    void CheckCommands(const std::vector<std::pair<const SentCommand*, std::string>>& cases) {
        std::vector<front_end_test::CodecCase> rows;
        for (const auto& [command, expected] : cases)
            rows.push_back({command->type(), command->frame.payload, command->size, expected});
        front_end_test::ExpectCodecReads(rows, scratch.file("frames.txt"));
    }

    std::string header;
    DataTreeDialog* tree = nullptr;
};

TEST_F(DataWithServerTest, TheDataTreeFillsFromTheServerAndTellsItTheChoices) {
    commands.clear();
    LoadSample();
    ASSERT_EQ(Sent<LoadFileCmd>().size(), 1u);
    const SentCommand load = Sent(LoadFileCmd::kType)[0];
    const int32_t fileId = Sent<LoadFileCmd>()[0].fileId;
    EXPECT_FALSE(Received<NewDataClassMsg>().empty());
    EXPECT_FALSE(Received<NewDataSetMsg>().empty());
    EXPECT_FALSE(Received<NewScalarMsg>().empty());
    EXPECT_FALSE(Received<NewVectorMsg>().empty());
    ASSERT_FALSE(Received<FileLoadedMsg>().empty());
    EXPECT_EQ(Received<FileLoadedMsg>().back().loaded, 1) << "the load failed";
    EXPECT_TRUE(popups.empty()) << popups.front();

    // One file, shown by name and path; its class; the three data sets, the first selected with
    // its scalars (name, comment and units) and vector.
    const std::string name = std::filesystem::path(header).filename().string();
    EXPECT_EQ(Rows(Box("FileListBox")), std::vector<std::string>{name + " - " + header});
    EXPECT_EQ(Rows(Box("ClassListBox")), std::vector<std::string>{"Atmosphere"});
    EXPECT_EQ(Rows(Box("DataSetListBox")), (std::vector<std::string>{"Anomaly", "Plume", "Winds"}));
    const std::vector<std::string> anomaly = Rows(Box("ScalarsListBox"));
    ASSERT_GE(anomaly.size(), 3u);
    // The sample's variables carry no comment: the name and the units.
    EXPECT_EQ(anomaly[0], "Temperature - K");
    EXPECT_EQ(anomaly[1], "U - m/s");
    EXPECT_EQ(Rows(Box("VectorsListBox")), std::vector<std::string>{"Wind"});
    // The data sets carry their kinds: the plume is the one volume.
    DataList_c* dataSets = DT_CurDataSetList();
    ASSERT_NE(dataSets, nullptr);
    EXPECT_EQ(dataSets->GetValue(0), 1);
    EXPECT_EQ(dataSets->GetValue(1), 2);
    EXPECT_EQ(dataSets->GetId(1), DataSetId("Plume"));
    Picture(tree, "data_tree_anomaly");

    // The user presses the class, the plume, its relative humidity and its wind. The class and
    // the wind are the ones selected already: pressed again, they are told to the server again.
    commands.clear();
    Press("ClassListBox", 0);
    Press("DataSetListBox", 1);
    EXPECT_EQ(Rows(Box("ScalarsListBox")).at(3), "RH - %");
    Press("ScalarsListBox", 3);
    Press("VectorsListBox", 0);
    Picture(tree, "data_tree_plume");
    ASSERT_EQ(Types(),
              (KindsOf<CurrentDataClassCmd, SelectScalarCmd, SelectVectorCmd, SelectDataSetCmd,
                       SelectScalarCmd, SelectScalarCmd, SelectVectorCmd>()));
    const std::string plume = std::to_string(DataSetId("Plume"));
    // Choosing the plume announces its first scalar and vector, then the plume; the chosen
    // scalar is announced from its selection and again from the selection by id.
    const std::string expected[] = {
        R"({"class_id": )" + std::to_string(ClassId()) + "}",
        R"({"name": "Tracer"})",
        R"({"name": "Wind"})",
        R"({"data_set_id": )" + plume + "}",
        R"({"name": "RH"})",
        R"({"name": "RH"})",
        R"({"name": "Wind"})",
    };
    std::vector<std::pair<const SentCommand*, std::string>> cases = {
        {&load,
         R"({"kind": 4, "path": ")" + header + R"(", "file_id": )" + std::to_string(fileId) + "}"}};
    for (size_t i = 0; i < commands.size(); ++i)
        cases.push_back({&commands[i], expected[i]});
    CheckCommands(cases);
    // The server took every choice without complaint, and still answers.
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(popups.empty()) << popups.front();

    // Unloading the file, confirmed, empties every list and tells the server.
    questionAnswer = gui::BoxAnswer::Yes;
    commands.clear();
    tree->UnloadSelected();
    EXPECT_EQ(popups, std::vector<std::string>{"Unload '" + name + "'"});
    popups.clear();
    ASSERT_EQ(Sent<UnloadFileCmd>().size(), 1u);
    CheckCommands({{&Sent(UnloadFileCmd::kType)[0],
                    R"({"kind": 4, "file_id": )" + std::to_string(fileId) + "}"}});
    for (const char* box :
         {"FileListBox", "ClassListBox", "DataSetListBox", "ScalarsListBox", "VectorsListBox"})
        EXPECT_TRUE(Rows(Box(box)).empty()) << box;
    EXPECT_TRUE(Sent<SelectScalarCmd>().empty());
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(popups.empty()) << popups.front();
}

// File > Load Configuration of a picture, which is no configuration, with the sample loaded: the
// scene is emptied and the tree shows nothing of it; the pop-up names the picture and shows its
// errors, its bytes by their values, once. The good loads after it (a data file, a configuration)
// pop up nothing; a configuration read with an error names itself, once, when its wait ends.
TEST_F(DataWithServerTest, AFailedConfigurationIsToldOnceAndTheEmptiedTreeShowsNothing) {
    using namespace std::string_literals;
    LoadSample();
    ASSERT_EQ(Rows(Box("ClassListBox")), std::vector<std::string>{"Atmosphere"});
    const std::string picture = scratch.file("picture\xE9.png");
    std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
    const auto loadConfiguration = [this](const std::string& path) {
        received.clear();
        popups.clear();
        LoadConfigFile(path);
    };
    // The server has taken every command sent so far and answered what it answers.
    const auto settled = [this] {
        const size_t answers = Received<AcknowledgeMsg>().size();
        SndMsg(AcknowledgeRequestCmd{});
        ASSERT_TRUE(Pump([&] { return Received<AcknowledgeMsg>().size() > answers; }, 60))
            << "no answer";
    };

    loadConfiguration(picture);
    EXPECT_EQ(popups, std::vector<std::string>{Squeezed(
                          "The configuration file '" + scratch.file("picture\\xE9.png") +
                          "' contained errors.\n\nNo configuration loaded.\n\n"
                          "  Line 1: Syntax Error near '\\x89'\n  Line 2: Syntax Error near "
                          "'\\x1A'\n  Line 3: Syntax Error near '\\x00'")});
    for (const char* box :
         {"FileListBox", "ClassListBox", "DataSetListBox", "ScalarsListBox", "VectorsListBox"})
        EXPECT_TRUE(Rows(Box(box)).empty()) << box;
    EXPECT_EQ(Sent<UnloadFileCmd>().size(), 1u) << "the sample is unloaded";
    // The next wait's end (the server's answer to command 21 ends one) shows nothing more.
    settled();
    EXPECT_EQ(popups.size(), 1u);
    Picture(tree, "data_tree_after_a_failed_configuration");

    // A data file: its wait ends without a pop-up.
    popups.clear();
    received.clear();
    LoadSample();
    EXPECT_EQ(Received<FileLoadedMsg>().back().loaded, 1) << "the load failed";
    EXPECT_EQ(Rows(Box("DataSetListBox")), (std::vector<std::string>{"Anomaly", "Plume", "Winds"}));
    EXPECT_TRUE(popups.empty()) << popups.front();

    // A configuration naming the sample: loaded, its wait ended, without a pop-up.
    const std::string good = scratch.file("good.cfg");
    std::ofstream(good) << "datafile = \"" << header << "\"\n";
    loadConfiguration(good);
    ASSERT_TRUE(Pump(
        [this] {
            return !Received<AcknowledgeMsg>().empty() && !Received<FileLoadedMsg>().empty();
        },
        120))
        << "the configuration was not loaded";
    EXPECT_TRUE(popups.empty()) << popups.front();
    EXPECT_EQ(Rows(Box("FileListBox")).size(), 1u);
    EXPECT_EQ(Rows(Box("ClassListBox")), std::vector<std::string>{"Atmosphere"});

    // A configuration read with an unknown name: told once, naming it, when its wait ends; the
    // next load's wait tells nothing.
    const std::string read = scratch.file("read.cfg");
    std::ofstream(read) << "colour = 3\ndatafile = \"" << header << "\"\n";
    loadConfiguration(read);
    ASSERT_TRUE(Pump(
        [this] {
            return !Received<AcknowledgeMsg>().empty() && !Received<FileLoadedMsg>().empty();
        },
        120))
        << "the configuration was not loaded";
    EXPECT_EQ(popups, std::vector<std::string>{Squeezed(
                          "The configuration file '" + read +
                          "' contained errors:\n\n  Line 1: Undefined Identifier 'colour'")});
    loadConfiguration(good);
    ASSERT_TRUE(Pump(
        [this] {
            return !Received<AcknowledgeMsg>().empty() && !Received<FileLoadedMsg>().empty();
        },
        120))
        << "the configuration was not loaded";
    EXPECT_TRUE(popups.empty()) << popups.front();
}

// The calculator's output loaded on its own: a derived data set has no coordinates of its own
// (the server merges it into its base data set), and the server cannot build it; one that holds a
// vector cannot read it without its base either. The load ends: the server's status is Ready
// again, one pop-up names the file with the server's reason, each line of it once and whole, and
// the tree keeps nothing of it. The sample loads after them as ever.
TEST_F(DataWithServerTest, ACalculatorOutputLoadedOnItsOwnFailsAndIsToldWithTheReason) {
    struct Case {
        const char* output;
        std::string definitions;
        std::vector<std::string> told; // the pop-up's lines, the file's path for %s
    };
    const Case cases[] = {
        // Wind speed over the sample's first scheme.
        {"speed",
         "!\n{NAME}=WindSpeed[\n{UNITS}=\"m/s\"\n{COMMENT}=\"horizontal speed\"\n"
         "{NUMRSCALARS}=2\n{RSCALAR}=\"V\"\n{RSCALAR}=\"U\"\n$Sqrt( U[] ^ 2 + V[] ^ 2 )#\n@\n",
         {"Unable to load data file '%s':", "", "quorWIN: Attempted to create a Coordinate",
          "Sytem with three zero length dimentions"}},
        // The README's vapour pressure and the wind as a vector of three components: the
        // library meets the missing base once for each component it looks for.
        {"Vapour",
         "!\n{NAME}=VapourPressure[\n{UNITS}=\"hPa\"\n{COMMENT}=\"saturation vapour pressure\"\n"
         "{NUMRSCALARS}=1\n{RSCALAR}=\"Temperature\"\n$6.112 * 2.718281828459 ^ (17.67 * "
         "(Temperature[] - 273.15) / (Temperature[] - 29.65))#\n@\n!\n{NAME}=Calm[\n"
         "{UNITS}=\"m/s\"\n{COMMENT}=\"no vertical wind\"\n{NUMRSCALARS}=1\n{RSCALAR}=\"U\"\n"
         "$U[] * 0#\n@\n!\n{NAME}=Flow[\n{UNITS}=\"\"\n{COMMENT}=\"\"\nU[] V[] Calm[] @\n",
         {"quorWIN: Error in TOLIX file %s", "  Var: V not found",
          "  Parent Dataset must be open to", "read derived vectors", "  Var: U not found"}},
    };
    const auto status = [this] {
        const auto statuses = Received<StatusTextMsg>();
        return statuses.empty() ? std::string() : statuses.back().text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // A batch run of the calculator as the user makes one (exit code 1: a complete output).
        std::ofstream(scratch.file(std::string(c.output) + ".drvd")) << c.definitions;
        const quor_test::CommandResult made =
            quor_test::runCommand("cd " + quor_test::ShellQuoted(scratch.path().string()) + " && " +
                                  quor_test::ShellQuoted(RootFolder + "/bin/derived") + " -f " +
                                  quor_test::ShellQuoted(header) + " -o " + c.output + " -c " +
                                  c.output + ".drvd -i 0 -m 1 2>&1");
        ASSERT_EQ(made.status, 1) << made.output;
        const std::string output = scratch.file(std::string(c.output) + ".TLX");
        ASSERT_TRUE(std::filesystem::exists(output));

        popups.clear();
        popupTexts.clear();
        received.clear();
        tree->LoadFile(output);
        ASSERT_TRUE(Pump([this] { return !Received<FileLoadedMsg>().empty(); }, 120))
            << "no load answer";
        EXPECT_EQ(Received<FileLoadedMsg>().back().loaded, 0) << "the output loaded on its own";
        EXPECT_TRUE(Pump([&] { return status() == "Ready"; }, 60))
            << "the status stays " << status();
        std::string told;
        for (std::string line : c.told) {
            if (const size_t at = line.find("%s"); at != std::string::npos)
                line.replace(at, 2, output);
            told += (told.empty() ? "" : "\n") + line;
        }
        EXPECT_EQ(popupTexts, std::vector<std::string>{told});
        for (const char* box :
             {"FileListBox", "ClassListBox", "DataSetListBox", "ScalarsListBox", "VectorsListBox"})
            EXPECT_TRUE(Rows(Box(box)).empty()) << box;
        Picture(tree, std::string("data_tree_after_a_failed_load_of_") + c.output);
    }

    popups.clear();
    received.clear();
    LoadSample();
    EXPECT_EQ(Received<FileLoadedMsg>().back().loaded, 1) << "the load failed";
    EXPECT_EQ(Rows(Box("DataSetListBox")), (std::vector<std::string>{"Anomaly", "Plume", "Winds"}));
    EXPECT_TRUE(Pump([&] { return status() == "Ready"; }, 60)) << "the status stays " << status();
    EXPECT_TRUE(popups.empty()) << popups.front();
}

TEST_F(DataWithServerTest, TheInspectToolsRowsFillTheInspectionWindow) {
    LoadSample();
    // The anomaly's temperature, chosen in the data tree, as a coloured field on its automatic
    // slice: what the tools pick.
    Press("DataSetListBox", 0);
    Press("ScalarsListBox", 0);
    ShowOperator(SliceOf(DataSetId("Anomaly")), OperatorColorFields);
    const QPoint drawn = KeepGraphicsWindow("inspect_graphics_window");
    PressInGraphicsWindow("Inspect Tool", drawn.x(), drawn.y());
    // The rows come, then the word to show them (an inspection message of kind kInspectionShow).
    ASSERT_TRUE(Pump(
        [this] {
            for (const InspectionMsg& message : Received<InspectionMsg>())
                if (message.subKind == kInspectionShow)
                    return InspectWindow() != nullptr;
            return false;
        },
        30))
        << "no rows";
    InspectDialog* window = InspectWindow();
    // Every row the server sent, in its order, each text with its leading blank.
    std::vector<InspectionMsg> rows;
    for (const InspectionMsg& row : Received<InspectionMsg>())
        if (row.subKind == kInspectionAddRow)
            rows.push_back(row);
    ASSERT_EQ(window->Rows().size(), rows.size());
    bool temperature = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(window->Rows()[i].texts[0], " " + rows[i].name);
        EXPECT_EQ(window->Rows()[i].texts[2], " " + rows[i].value);
        if (window->Rows()[i].texts[0] == " Temperature") {
            temperature = true;
            EXPECT_EQ(window->Rows()[i].texts[3], " K");
            const double kelvin = std::stod(window->Rows()[i].texts[2]);
            EXPECT_GT(kelvin, 260.0);
            EXPECT_LT(kelvin, 320.0);
        }
    }
    EXPECT_TRUE(temperature) << "no temperature row";
    // The window shows the first rows, as many as fit.
    EXPECT_TRUE(window->isVisible());
    const int shown = std::min<int>(window->GetNumDisplayable(), static_cast<int>(rows.size()));
    ASSERT_GT(shown, 0);
    EXPECT_EQ(window->Line(0)[0]->text().toStdString(), window->Rows()[0].texts[0]);
    EXPECT_TRUE(window->Line(shown - 1)[2]->isVisible());
    Picture(window, "inspection");
}

// A combo box's first item that starts with the text; -1 when none.
int ItemStarting(QComboBox* box, const std::string& start) {
    for (int i = 0; box && i < box->count(); ++i)
        if (box->itemText(i).toStdString().rfind(start, 0) == 0)
            return i;
    return -1;
}

TEST_F(DataWithServerTest, ASoundingOfThePlumeDrawsTheSkewTDiagram) {
    LoadSample();
    const int32_t plume = DataSetId("Plume");
    ASSERT_GE(plume, 0);
    // A slice through the plume, made by the slicer as the user makes one.
    SetSlicerPeers({[this, plume](int32_t& classId, int32_t& setId) {
                        classId = ClassId();
                        setId = plume;
                        return true;
                    },
                    [](const std::string&, ObjectNameCallback callback) {
                        callback(std::string("Plume slice"));
                    }});
    SlicerDialogCreate(nullptr, MainArchive());
    std::unique_ptr<SlicerDialog> slicer(TheSlicerDialog());
    ASSERT_NE(slicer, nullptr);
    SlicerDialogSetup("Slice 1", 0, ClassId(), plume, nullptr);
    ASSERT_TRUE(Pump([this] { return !Received<SlicerPositionMsg>().empty(); }, 30))
        << "no preview";
    ASSERT_EQ(slicer->ApplyPressed(), 1);
    const auto madeSlice = [this] {
        for (const NewObjectMsg& object : Received<NewObjectMsg>())
            if (object.name == "Plume slice" && object.objectClass == ObjectSlice)
                return true;
        return false;
    };
    ASSERT_TRUE(Pump(madeSlice, 30)) << "no slice";
    ASSERT_TRUE(Settled());
    // The plume's temperature, chosen in the data tree, as a coloured field on the slice.
    Press("DataSetListBox", 1);
    Press("ScalarsListBox", 2);
    ShowOperator(SliceOf(plume, "Plume slice"), OperatorColorFields);
    const QPoint drawn = KeepGraphicsWindow("sounding_graphics_window");
    PressInGraphicsWindow("Skew Tool", drawn.x(), drawn.y());
    ASSERT_TRUE(Pump([] { return SkewSetupWindow() && SkewSetupWindow()->isVisible(); }, 30))
        << "no pick" << (popups.empty() ? "" : ": " + popups.front());
    SkewDialog* setup = SkewSetupWindow();
    // The plume's pressure in Pa, temperature in K, relative humidity in percent.
    const struct {
        const char* combo;
        const char* scalar;
    } choices[] = {{"PressureCombobox", "Pressure"},
                   {"TempCombobox", "Temperature"},
                   {"MoistureCombobox", "RH"},
                   {"HeightComboBox", "Height"},
                   {"WindComboBox", "Wind"}};
    for (const auto& choice : choices) {
        auto* combo = setup->Find<gui::ComboBox>(choice.combo);
        ASSERT_NE(combo, nullptr) << choice.combo;
        const int index = ItemStarting(combo, choice.scalar);
        ASSERT_GE(index, 0) << choice.combo;
        combo->setCurrentIndex(index);
    }
    for (const char* toggle : {"PressurePaButton", "TempKButton", "RelHumButton", "RelHumPButton"})
        setup->Find<gui::PushButton>(toggle)->click();
    Picture(setup, "sounding_setup");
    commands.clear();
    received.clear();
    setup->Find<gui::PushButton>("ApplyButton")->click();
    ASSERT_EQ(Sent<SoundingRequestCmd>().size(), 1u);
    ASSERT_TRUE(Pump([setup] { return setup->Graph()->isVisible(); }, 30))
        << "no diagram" << (popups.empty() ? "" : ": " + popups.front());
    EXPECT_TRUE(popups.empty()) << popups.front();

    // The server's columns: pressure, temperature, moisture, height, the wind's two components
    // and the closing message, each of the plume's twelve levels.
    const auto columns = Received<SoundingColumnMsg>();
    ASSERT_EQ(columns.size(), 7u);
    const int32_t quantities[] = {kSoundingPressure, kSoundingTemperature, kSoundingMoisture,
                                  kSoundingHeight,   kSoundingWindX,       kSoundingWindY};
    for (size_t q = 0; q < 6; ++q) {
        EXPECT_EQ(columns[q].quantity, quantities[q]);
        EXPECT_EQ(columns[q].count, 12);
    }
    EXPECT_EQ(columns[6].phase, kSoundingEnd);
    const float surfacePa = columns[0].values[0];
    EXPECT_NEAR(surfacePa, 100000.0f, 1.0f);

    // The diagram holds the sounding in mb and degrees Celsius.
    SkewDiagram& diagram = setup->Graph()->Graph()->Diagram();
    const std::vector<float>& pressures = diagram.TemperaturePressures();
    ASSERT_EQ(pressures.size(), 12u);
    EXPECT_NEAR(pressures[0], 1000.0f, 0.01f);
    for (size_t k = 1; k < pressures.size(); ++k)
        EXPECT_LT(pressures[k], pressures[k - 1]);

    // The GIF of the diagram, read by Pillow: the control's size, the temperature's red (or the
    // morning's blue), the isotherms' brown and the mixing-ratio lines' green.
    const std::string gif = scratch.file("skew.gif");
    ASSERT_EQ(setup->Graph()->SaveGIF(gif), 0);
    std::filesystem::copy_file(gif, Kept("skew.gif"),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string script = scratch.file("skew.py");
    std::ofstream(script) << R"(import sys
from PIL import Image
image = Image.open(sys.argv[1])
image.load()
rgb = image.convert('RGB')
colours = set(c for _, c in rgb.getcolors(1 << 20))
print(image.format, image.size[0], image.size[1],
      int((255, 0, 0) in colours or (0, 0, 255) in colours),
      int((200, 120, 20) in colours), int((0, 150, 0) in colours))
)";
    const quor_test::CommandResult read =
        quor_test::runCommand(quor_test::python() + " " + script + " " + gif);
    ASSERT_EQ(read.status, 0) << read.output;
    const QSize size = setup->Graph()->Graph()->size();
    EXPECT_EQ(read.output, "GIF " + std::to_string(size.width()) + " " +
                               std::to_string(size.height()) + " 1 1 1\n");

    // The ten index lines, each a name and a value with two decimals (or "n/a").
    const std::array<std::string, 10> lines = diagram.IndexLines();
    const char* names[] = {"zlcl",  "lfc",    "el",   "lifted", "cape",
                           "mcape", "convin", "tcap", "ki",     "zfzl"};
    for (size_t k = 0; k < lines.size(); ++k)
        EXPECT_TRUE(std::regex_match(
            lines[k], std::regex(std::string(names[k]) + " (-?[0-9]+\\.[0-9]{2}|n/a)")))
            << lines[k];
    // A warm, moist ground layer under a conditionally unstable lapse rate: the parcel
    // condenses low and is buoyant aloft.
    EXPECT_TRUE(diagram.IndicesComputed());
    ASSERT_NE(lines[0], "zlcl n/a");
    // The LCL's height against the textbook: the dew point by Magnus' formula, the LCL's
    // temperature by Bolton's, its pressure along the dry adiabat, its height between the
    // levels by the logarithm of pressure.
    const auto level = [&columns](int q, int k) {
        return static_cast<double>(columns[static_cast<size_t>(q)].values[static_cast<size_t>(k)]);
    };
    const double t0 = level(1, 0) - 273.15, rh = level(2, 0) / 100.0;
    const double gamma = std::log(rh) + 17.67 * t0 / (t0 + 243.5);
    const double td = 243.5 * gamma / (17.67 - gamma) + 273.15;
    const double tLcl = 1.0 / (1.0 / (td - 56.0) + std::log((t0 + 273.15) / td) / 800.0) + 56.0;
    const double pLcl = level(0, 0) * std::pow(tLcl / (t0 + 273.15), 3.5);
    int k = 1;
    while (k < 11 && level(0, k) > pLcl)
        ++k;
    const double f = std::log(level(0, k - 1) / pLcl) / std::log(level(0, k - 1) / level(0, k));
    const double zLcl = level(3, k - 1) + f * (level(3, k) - level(3, k - 1));
    EXPECT_NEAR(std::stod(lines[0].substr(5)), zLcl, 20.0) << lines[0];
    EXPECT_NE(lines[4], "cape 0.00");
    Picture(setup->Graph(), "skew_diagram");
}

TEST_F(DataWithServerTest, ADerivedVariableRequestedThroughTheDialogJoinsTheTreeAndIsDrawn) {
    LoadSample();
    const int32_t fileId = DT_GetFileList()->GetId(0);
    const int32_t anomaly = DataSetId("Anomaly");
    DerivedDialogRaise(mainWindow.get(), PopupsArchive(), scratch.path().string());
    DerivedDialog* dialog = DerivedWindow();
    ASSERT_NE(dialog, nullptr);
    // The dialog's output folder lives until the program ends (the dialog makes it again when it
    // is opened next): it goes with this test, whose temporary folder holds it.
    struct OutputFolderGoes {
        std::string folder;
        ~OutputFolderGoes() {
            if (!folder.empty())
                platform::RemovePrivateFolder(folder);
        }
    } outputFolderGoes{dialog->OutputFolder()};
    ASSERT_TRUE(dialog->isVisible());
    // Choosing the file picks its class and first data set, the anomaly with its wind.
    dialog->Find<gui::ComboBox>("FileCombo")->setCurrentIndex(0);
    dialog->OnFileSelected(0);
    Picture(dialog, "derived_request");
    commands.clear();
    dialog->Find<gui::PushButton>("OkButton")->click();
    ASSERT_EQ(Sent<DerivedRequestCmd>().size(), 1u);
    EXPECT_FALSE(dialog->isVisible());
    const std::string program =
        (std::filesystem::path(RootFolder) / "bin" / "derived.exe").string();
    CheckCommands(
        {{&Sent(DerivedRequestCmd::kType)[0],
          R"({"program_path": ")" + program +
              R"(", "program_name": "derived.exe", "output_path": ")" + dialog->OutputPath() +
              R"(", "file_id": )" + std::to_string(fileId) + R"(, "class_id": )" +
              std::to_string(ClassId()) + R"(, "data_set_id": )" + std::to_string(anomaly) + "}"}});
    // The server starts the calculator on the anomaly, which shows its selection dialog on this
    // display; the user puts wind speed in use (a double-click on its entry, at its place on
    // this screen class) and presses OK.
    const auto dialogWindow = [] {
        const quor_test::CommandResult found =
            quor_test::runCommand("xdotool search --name '^Derived Variables$' 2>/dev/null");
        return found.status == 0 ? found.output.substr(0, found.output.find('\n')) : "";
    };
    std::string window;
    ASSERT_TRUE(Pump([&] { return !(window = dialogWindow()).empty(); }, 60))
        << "the calculator's selection dialog did not open";
    // Its window shows before it takes presses.
    ASSERT_TRUE(Pump(
        [&] {
            return quor_test::runCommand("xdotool search --onlyvisible --name "
                                         "'^Derived Variables$' >/dev/null 2>&1")
                       .status == 0;
        },
        60))
        << "the calculator's selection dialog does not show";
    const auto click = [&](int x, int y, int times) {
        ASSERT_EQ(quor_test::runCommand("xdotool mousemove --window " + window + " " +
                                        std::to_string(x) + " " + std::to_string(y) +
                                        " click --repeat " + std::to_string(times) + " 1")
                      .status,
                  0);
    };
    click(60, 72, 2);
    click(392, 349, 1);
    // The server merges the calculator's output: the new scalar is announced for the anomaly
    // and the file's answer tells the tree to refresh.
    const auto announced = [this, anomaly] {
        for (const NewScalarMsg& scalar : Received<NewScalarMsg>())
            if (scalar.name == "WindSpeed" && scalar.dataSetId == anomaly)
                return true;
        return false;
    };
    ASSERT_TRUE(Pump(announced, 120))
        << "no derived scalar; pop-ups: " << (popups.empty() ? "" : popups.front());
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(popups.empty()) << popups.front();
    EXPECT_TRUE(dialogWindow().empty());
    // The tree lists it with the anomaly's scalars, and it is drawn as the anomaly slice's
    // coloured field.
    Press("DataSetListBox", 0);
    ASSERT_TRUE(Settled());
    const std::vector<std::string> scalars = Rows(Box("ScalarsListBox"));
    const auto windSpeed = std::find_if(scalars.begin(), scalars.end(), [](const std::string& row) {
        return row.rfind("WindSpeed", 0) == 0;
    });
    ASSERT_NE(windSpeed, scalars.end()) << ::testing::PrintToString(scalars);
    Press("ScalarsListBox", static_cast<int>(windSpeed - scalars.begin()));
    ShowOperator(SliceOf(anomaly), OperatorColorFields);
    KeepGraphicsWindow("derived_wind_speed");
    EXPECT_TRUE(popups.empty()) << popups.front();
}

} // namespace
