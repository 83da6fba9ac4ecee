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

#include <cstring>
#include <filesystem>

namespace {

using data_test::kMainArchive;
using data_test::kPopupsArchive;

std::vector<unsigned char> Column(int32_t sequence, int32_t kind, const std::vector<float>& v) {
    std::vector<unsigned char> payload(812, 0);
    const int32_t header[3] = {sequence, kind, static_cast<int32_t>(v.size())};
    std::memcpy(payload.data(), header, sizeof header);
    if (!v.empty())
        std::memcpy(payload.data() + 12, v.data(), v.size() * sizeof(float));
    return payload;
}

void SendColumn(int32_t sequence, int32_t kind, const std::vector<float>& v) {
    const std::vector<unsigned char> payload = Column(sequence, kind, v);
    MsgFrame_c frame = msg::EmptyFrame(SoundingColumnMsg::kType);
    frame.SetBytes(0, payload.data(), static_cast<int32_t>(payload.size()));
    SkewDialogMsg(SoundingColumnMsg::From(frame));
}

class Sounding : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        SetResourceFiles(kMainArchive, kPopupsArchive);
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
        tree->UnloadAll();
        tree->AddFile(1, "/data/plume.TOLIX");
        tree->AddClass(1, 2, "Grid");
        tree->AddDataSet(2, 3, "Plume", DataSetOfPoints);
        tree->AddDataSet(2, 4, "Surface", DataSetOfPoints);
        const char* scalars[] = {"P", "T", "RH", "Z"};
        for (int i = 0; i < 4; ++i)
            tree->AddScalar(3, 10 + i, 0, scalars[i], scalars[i]);
        tree->AddVector(3, 20, "Wind");
        tree->AddScalar(4, 30, 0, "Ts", "Ts");
    }
    void TearDown() override {
        SetPopupParent(nullptr);
        gui::SetModalAnswerer({});
    }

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

    SkewDialog& Dialog() { return *SkewSetupWindow(); }
    gui::PushButton* Toggle(const char* name) { return Dialog().Find<gui::PushButton>(name); }
    gui::ComboBox* Combo(const char* name) { return Dialog().Find<gui::ComboBox>(name); }

    std::vector<gui::ModalRequest> asked;
    std::optional<std::string> savePath;
};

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

    Combo("TempCombobox")->setCurrentIndex(1);
    Combo("MoistureCombobox")->setCurrentIndex(2);
    Combo("HeightComboBox")->setCurrentIndex(3);
    QTest::mouseClick(Toggle("PressurePaButton"), Qt::LeftButton);
    QTest::mouseClick(Toggle("TempKButton"), Qt::LeftButton);
    QTest::mouseClick(Toggle("RelHumButton"), Qt::LeftButton);
    QTest::mouseClick(Toggle("RelHumPButton"), Qt::LeftButton);
    EXPECT_FALSE(Toggle("DewPointCButton")->isEnabled());

    CommandWatch watch;
    ASSERT_EQ(Dialog().ApplyPressed(), 1);
    ASSERT_FALSE(watch.commands.empty());
    const MsgFrame_c& request = watch.commands[0].frame;
    ASSERT_EQ(request.type, 67);
    const int32_t expected[8] = {7, 5, 42, 10, 11, 12, 13, 20};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(request.Int32At(4 * i), expected[i]) << i;
    EXPECT_EQ(Dialog().Units().pressureUnit, PressureUnit::Pascal);
    EXPECT_EQ(Dialog().Units().temperatureUnit, SoundingUnit::Kelvin);
    EXPECT_EQ(Dialog().Units().moistureKind, MoistureKind::RelativeHumidity);
    EXPECT_EQ(Dialog().Units().moistureUnit, SoundingUnit::Percent);

    // The columns in Pa, K and percent.
    SendColumn(1, 1, {100000, 85000, 70000, 50000, 40000});
    SendColumn(1, 2, {300, 290, 282, 262, 250});
    SendColumn(1, 3, {80, 70, 50, 30, 20});
    SendColumn(1, 4, {100, 1500, 3100, 5700, 7300});
    SendColumn(1, 5, {5, 10, 20, 30, 40});
    SendColumn(1, 6, {0, 5, 5, 10, 10});
    SendColumn(2, 0, {});
    SkewGraphDialog* graph = Dialog().Graph();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->isVisible());
    ASSERT_NE(graph->Graph(), nullptr);
    SkewDiagram& diagram = graph->Graph()->Diagram();
    EXPECT_EQ(diagram.TemperaturePressures(), (std::vector<float>{1000, 850, 700, 500, 400}));
    const auto lines = diagram.IndexLines();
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
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::string older = small.file("sounding.gif");
    std::filesystem::copy_file(scratch.file("sounding.gif"), older);
    const auto size = std::filesystem::file_size(older);
    small.MakeReadOnly();
    savePath = older;
    asked.clear();
    graph->SaveImagePressed();
    EXPECT_EQ(std::filesystem::file_size(older), size);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back().text,
              BreakPopupText("Unable to write GIF file " + older + ": Read-only file system"));
    small.MakeWritable();
}

TEST_F(Sounding, RisingPressuresAreRefused) {
    Pick(3);
    CommandWatch watch;
    ASSERT_EQ(Dialog().ApplyPressed(), 1);
    const std::vector<float> before = Dialog().Graph()->Graph()->Diagram().TemperaturePressures();
    SendColumn(1, 1, {1000, 850, 850, 700});
    SendColumn(1, 2, {20, 10, 10, 0});
    SendColumn(1, 3, {10, 5, 5, 0});
    SendColumn(1, 4, {0, 1500, 1500, 3000});
    SendColumn(1, 5, {0, 0, 0, 0});
    SendColumn(1, 6, {0, 0, 0, 0});
    SendColumn(2, 0, {});
    EXPECT_EQ(Dialog().Graph()->Graph()->Diagram().TemperaturePressures(), before);
    bool told = false;
    for (const gui::ModalRequest& r : asked)
        told |= r.text.find("consistantly") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(Sounding, ShorterListFallsBackToItsFirstItemAndNeedsAWind) {
    Pick(3);
    Combo("TempCombobox")->setCurrentIndex(3);
    Dialog().ApplyPressed();
    // The other data set has one scalar and no vector.
    Pick(4);
    EXPECT_EQ(Combo("TempCombobox")->count(), 1);
    EXPECT_EQ(Combo("TempCombobox")->currentIndex(), 0);
    CommandWatch watch;
    asked.clear();
    EXPECT_EQ(Dialog().ApplyPressed(), 0);
    EXPECT_TRUE(watch.commands.empty());
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].text.find("wind vector"), std::string::npos);
}

} // namespace
