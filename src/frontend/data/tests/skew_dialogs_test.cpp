// The sounding set-up: a pick fills the variable lists from the data tree, Apply asks for the
// columns (command 67), and the columns of back-message 37 fill the diagram, which is saved as
// a GIF.

#include "front_end_fakes.h"
#include "layout_archives.h"

#include "core/layout_archives.h"
#include "core/messages.h"
#include "data/data_tree.h"
#include "data/skew_dialogs.h"
#include "gui/modal.h"
#include "link/back_messages.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <filesystem>

namespace {

using data_test::kMainArchive;
using data_test::kPopupsArchive;

// Back-message 37: a column of a quantity's values, or the end of the columns.
void SendColumn(int32_t phase, int32_t quantity, const std::vector<float>& v) {
    // The message goes out to a frame and is read back from it, so the test covers the wire layout
    // as well as the dialog's handling. An empty vector gives count 0, which is how the closing
    // message is sent.
    SoundingColumnMsg column;
    column.phase = phase;
    column.quantity = quantity;
    column.count = static_cast<int32_t>(v.size());
    // The copy is limited to the room in the message, while count above keeps the vector's full
    // size.
    std::copy_n(v.begin(), std::min(v.size(), column.values.size()), column.values.begin());
    SkewDialogMsg(SoundingColumnMsg::From(column.ToFrame()));
}

// Each test starts from the same small tree and a modal answerer that records what was asked.
// Tests pick a data set, work the dialog's controls, then feed columns through SendColumn as if
// the server had answered.
class Sounding : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        SetResourceFiles(kMainArchive, kPopupsArchive);
        // The answerer holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is gone. It reads savePath at the moment of asking, which lets a test change the
        // path between two saves.
        gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
            asked.push_back(request);
            gui::ModalAnswer answer;
            answer.path = savePath;
            return answer;
        });
        DataTreeWindow* tree = DataTreeCreate(nullptr, kMainArchive);
        // Pop-ups are shown (and answered) over a parent.
        SetPopupParent(tree->Window());
        CommandWatch quiet;
        // The same ids are added for every test, so the tree is emptied before they go in again.
        tree->UnloadAll();
        // The first id of the Add calls below is the parent: file 1 holds class 2, and class 2
        // holds data sets 3 and 4.
        tree->AddFile(1, "/data/plume.TOLIX");
        tree->AddClass(1, 2, "Grid");
        tree->AddDataSet(2, 3, "Plume", DataSetOfPoints);
        tree->AddDataSet(2, 4, "Surface", DataSetOfPoints);
        const char* scalars[] = {"P", "T", "RH", "Z"};
        // Ids 10 to 13 follow the order of the names, so list index i stands for id 10 + i. The
        // Apply test relies on this when it expects index 1 to ask for id 11.
        for (int i = 0; i < 4; ++i)
            tree->AddScalar(3, 10 + i, 0, scalars[i], scalars[i]);
        // Data set 3 has the one vector of the tree. Data set 4 gets a single scalar and no
        // vector, which the last test needs for its refusal.
        tree->AddVector(3, 20, "Wind");
        tree->AddScalar(4, 30, 0, "Ts", "Ts");
    }
    void TearDown() override {
        SetPopupParent(nullptr);
        gui::SetModalAnswerer({});
    }

    // Plays the server's answer to a sounding pick on the given data set. Frame 7, object 5 and
    // element 42 are distinct values, so a mix-up of fields would show in the request that Apply
    // sends.
    void Pick(int32_t dataSet) {
        ToolExecutedMsg message;
        ToolSoundingResult result;
        result.time = 1.0e9 + 6 * 3600; // 2001-09-09 07:46:40 GMT
        result.frameIndex = 7;
        result.dataSetId = dataSet;
        result.objectId = 5;
        result.element = 42;
        result.point = {-97.5f, 35.25f, 0.5f};
        result.Write(message);
        const MsgFrame_c frame = message.ToFrame();
        SkewDialogRaise(ToolExecutedMsg::From(frame));
    }

    // The window is dereferenced without a check, so Pick has to come before this and before the
    // two lookups below.
    SkewDialog& Dialog() { return *SkewSetupWindow(); }
    gui::PushButton* Toggle(const char* name) { return Dialog().Find<gui::PushButton>(name); }
    gui::ComboBox* Combo(const char* name) { return Dialog().Find<gui::ComboBox>(name); }

    // Modal requests in the order they were asked; tests clear it to look at one action alone.
    std::vector<gui::ModalRequest> asked;
    // While unset, the answers carry no path.
    std::optional<std::string> savePath;
};

// Follows one sounding from the pick to the saved picture. The steps build on each other: the
// choices made here decide the ids of the request and the units in which the columns are read.
TEST_F(Sounding, PickApplyAndColumnsDrawTheDiagram) {
    Pick(3);
    ASSERT_NE(SkewSetupWindow(), nullptr);
    ASSERT_EQ(Dialog().Loaded(), 1);
    EXPECT_TRUE(Dialog().isVisible());
    EXPECT_EQ(gui::TextOf(Dialog().Find<gui::TextBox>("LocationTextbox")),
              "Longitude: -97.5000, Latitude: 35.2500, Z: 0.5000");
    EXPECT_EQ(gui::TextOf(Dialog().Find<gui::TextBox>("SchemeTextbox")), "Plume");
    ASSERT_EQ(Combo("TempCombobox")->count(), 4);
    EXPECT_EQ(Combo("WindComboBox")->count(), 1);

    // The pressure list is left at its first item, so the four lists ask for ids 10, 11, 12 and
    // 13.
    Combo("TempCombobox")->setCurrentIndex(1);
    Combo("MoistureCombobox")->setCurrentIndex(2);
    Combo("HeightComboBox")->setCurrentIndex(3);
    QTest::mouseClick(Toggle("PressurePaButton"), Qt::LeftButton);
    QTest::mouseClick(Toggle("TempKButton"), Qt::LeftButton);
    QTest::mouseClick(Toggle("RelHumButton"), Qt::LeftButton);
    QTest::mouseClick(Toggle("RelHumPButton"), Qt::LeftButton);
    // Once relative humidity is chosen, the dew point units can no longer be picked.
    EXPECT_FALSE(Toggle("DewPointCButton")->isEnabled());

    // Created after the pick, so that command 0 is the one sent by Apply.
    CommandWatch watch;
    ASSERT_EQ(Dialog().ApplyPressed(), 1);
    EXPECT_EQ(watch.Sent<SoundingRequestCmd>(0), (SoundingRequestCmd{.frameIndex = 7,
                                                                     .objectId = 5,
                                                                     .element = 42,
                                                                     .pressureId = 10,
                                                                     .temperatureId = 11,
                                                                     .moistureId = 12,
                                                                     .heightId = 13,
                                                                     .windId = 20}));
    // The units stay with the dialog, because the columns arrive in the data's own units.
    EXPECT_EQ(Dialog().Units().pressureUnit, PressureUnit::Pascal);
    EXPECT_EQ(Dialog().Units().temperatureUnit, SoundingUnit::Kelvin);
    EXPECT_EQ(Dialog().Units().moistureKind, MoistureKind::RelativeHumidity);
    EXPECT_EQ(Dialog().Units().moistureUnit, SoundingUnit::Percent);

    // The columns in Pa, K and percent.
    SendColumn(kSoundingNextColumn, kSoundingPressure, {100000, 85000, 70000, 50000, 40000});
    SendColumn(kSoundingNextColumn, kSoundingTemperature, {300, 290, 282, 262, 250});
    SendColumn(kSoundingNextColumn, kSoundingMoisture, {80, 70, 50, 30, 20});
    SendColumn(kSoundingNextColumn, kSoundingHeight, {100, 1500, 3100, 5700, 7300});
    SendColumn(kSoundingNextColumn, kSoundingWindX, {5, 10, 20, 30, 40});
    SendColumn(kSoundingNextColumn, kSoundingWindY, {0, 5, 5, 10, 10});
    // The end message carries no values; the diagram is looked at after it.
    SendColumn(kSoundingEnd, kSoundingNoQuantity, {});
    SkewGraphDialog* graph = Dialog().Graph();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->isVisible());
    ASSERT_NE(graph->Graph(), nullptr);
    SkewDiagram& diagram = graph->Graph()->Diagram();
    // Pascals became millibars: 100000 / 100 = 1000 and 40000 / 100 = 400.
    EXPECT_EQ(diagram.TemperaturePressures(), (std::vector<float>{1000, 850, 700, 500, 400}));
    const auto lines = diagram.IndexLines();
    // Searching backwards from position 0 can match at the start alone, so this tests how the line
    // begins.
    EXPECT_EQ(lines[0].rfind("zlcl ", 0), 0u);
    EXPECT_EQ(lines[8].find("n/a"), std::string::npos) << lines[8];

    // Saved as a GIF, the extension added.
    quor_test::ScratchDir scratch;
    savePath = scratch.file("sounding");
    graph->SaveImagePressed();
    EXPECT_TRUE(std::filesystem::exists(scratch.file("sounding.gif")));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().file.caption, "Save GIF File");

    // A picture that cannot be written keeps the older one and says why.
    quor_test::SmallFileSystem small;
    // The checks above have already run by now; a skip leaves out just the write failure.
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::string older = small.file("sounding.gif");
    std::filesystem::copy_file(scratch.file("sounding.gif"), older);
    const auto size = std::filesystem::file_size(older);
    // The older picture has to be copied in before the file system turns read-only.
    small.MakeReadOnly();
    savePath = older;
    asked.clear();
    graph->SaveImagePressed();
    EXPECT_EQ(std::filesystem::file_size(older), size);
    // The first request asks for the file and the second reports the failure.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back().text,
              BreakPopupText("Unable to write GIF file " + older + ": Read-only file system"));
    small.MakeWritable();
}

// Two equal neighbours, 850 and 850, are enough for a refusal. The diagram must keep its earlier
// content and the user must be told.
TEST_F(Sounding, RisingPressuresAreRefused) {
    Pick(3);
    CommandWatch watch;
    ASSERT_EQ(Dialog().ApplyPressed(), 1);
    // Taken as a copy, since a reference could change along with the diagram and make the
    // comparison below meaningless.
    const std::vector<float> before = Dialog().Graph()->Graph()->Diagram().TemperaturePressures();
    SendColumn(kSoundingNextColumn, kSoundingPressure, {1000, 850, 850, 700});
    SendColumn(kSoundingNextColumn, kSoundingTemperature, {20, 10, 10, 0});
    SendColumn(kSoundingNextColumn, kSoundingMoisture, {10, 5, 5, 0});
    SendColumn(kSoundingNextColumn, kSoundingHeight, {0, 1500, 1500, 3000});
    SendColumn(kSoundingNextColumn, kSoundingWindX, {0, 0, 0, 0});
    SendColumn(kSoundingNextColumn, kSoundingWindY, {0, 0, 0, 0});
    SendColumn(kSoundingEnd, kSoundingNoQuantity, {});
    EXPECT_EQ(Dialog().Graph()->Graph()->Diagram().TemperaturePressures(), before);
    bool told = false;
    // Looks through all requests, so the message may come at any place among them. The word is
    // matched letter for letter against the text.
    for (const gui::ModalRequest& r : asked)
        told |= r.text.find("consistantly") != std::string::npos;
    EXPECT_TRUE(told);
}

// Index 3 is valid for the four scalars of data set 3 but not for the single one of data set 4, so
// the list has to go back to index 0.
TEST_F(Sounding, ShorterListFallsBackToItsFirstItemAndNeedsAWind) {
    Pick(3);
    Combo("TempCombobox")->setCurrentIndex(3);
    Dialog().ApplyPressed();
    // The other data set has one scalar and no vector.
    Pick(4);
    EXPECT_EQ(Combo("TempCombobox")->count(), 1);
    EXPECT_EQ(Combo("TempCombobox")->currentIndex(), 0);
    CommandWatch watch;
    // Emptied so that asked[0] below belongs to this Apply.
    asked.clear();
    EXPECT_EQ(Dialog().ApplyPressed(), 0);
    // The missing wind is found before anything is sent, so a refused Apply leaves the server
    // without a request.
    EXPECT_TRUE(watch.commands.empty());
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].text.find("wind vector"), std::string::npos);
}

} // namespace
