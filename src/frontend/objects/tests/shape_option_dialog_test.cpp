/*
 * Drives the shape option dialog through its widgets, as a user would, and checks both what the
 * controls then show and what goes out. A test opens the dialog for an operator number, clicks,
 * moves or types by widget name, and reads back the last record sent. ReplyWith runs the other
 * way: it feeds in a record as the server's answer, and the test then looks at the widgets. Tests
 * that check the order of commands clear the list first, so that what was sent on opening is not
 * counted.
 */
#include "option_dialog_fixture.h"

#include "core/text_format.h"

#include "objects/shape_option_dialog.h"

namespace {

class ShapeDialog : public front_end_test::OptionDialogTest<ColShapeOptionDialog> {
protected:
    // A reply with the data range and a shape record.
    void ReplyWith(const ShapeOptions& record) {
        // The maximum is the one real value here. -kUnsetFloat stands for no minimum, so the reply
        // test expects FormatValue(40, 4) in one range box and an empty string in the other.
        ReplyRecord(ShapeOptionsReply{.maximum = 40, .minimum = -kUnsetFloat, .options = record});
    }
    ShapeOptions SentRecord() const { return LastRecord<ShapeOptions>(); }
};

TEST_F(ShapeDialog, PointsDisableTheGlyphControls) {
    ASSERT_NE(Open(14, "Colored Spheres"), nullptr);
    EXPECT_EQ(dialog->SizeScalar(), "temperature");
    Click("PointsButton");
    for (const char* name :
         {"SizeScrollBar", "TransLevelScrollBar", "TransScalingCheckBox", "SizeScalingCheckBox",
          "ShowLinesCheckBox", "UpLeftButton", "XOffsetScrollBar", "SizeReverseCheckBox"})
        EXPECT_FALSE(dialog->Find<QWidget>(name)->isEnabled()) << name;
    Click("SizeScalingCheckBox"); // disabled: the click does nothing
    // Unlike a click, setChecked works on a disabled box, so size scaling is already on when the
    // cubes bring the controls back. SizeReverseCheckBox is therefore enabled, while
    // TransReverseCheckBox stays disabled because its own scaling box was not touched.
    Control<gui::CheckBox>("SizeScalingCheckBox")->setChecked(true);
    Click("CubesButton");
    EXPECT_TRUE(Control<gui::ScrollBar>("SizeScrollBar")->isEnabled());
    EXPECT_TRUE(Control<gui::CheckBox>("SizeReverseCheckBox")->isEnabled());
    EXPECT_FALSE(Control<gui::CheckBox>("TransReverseCheckBox")->isEnabled());
    EXPECT_FALSE(IsChecked("PointsButton"));
}

// One slider serves two levels, one for each state of the scaling box: 3 is set with scaling off,
// 8 appears when scaling goes on, and 3 returns when it goes off again.
TEST_F(ShapeDialog, TransparencyScalingRemembersBothLevels) {
    Open(13, "Colored Cubes");
    Move("TransLevelScrollBar", 3);
    EXPECT_EQ(Text("TransLevelTextBox"), "Transparency Level = 3 ");
    Click("TransScalingCheckBox");
    EXPECT_EQ(Position("TransLevelScrollBar"), 8);
    EXPECT_EQ(Text("TransScalingTextBox"), "Scalar: temperature");
    EXPECT_TRUE(Control<gui::PushButton>("TransUseScalarButton")->isEnabled());
    Click("TransScalingCheckBox");
    EXPECT_EQ(Position("TransLevelScrollBar"), 3);
    EXPECT_EQ(Text("TransScalingTextBox"), "Scalar: <n/a>");
    EXPECT_FALSE(Control<gui::PushButton>("TransUseScalarButton")->isEnabled());
}

TEST_F(ShapeDialog, TheUseScalarButtonsTakeTheDataTreesScalar) {
    Open(13, "Colored Cubes");
    // SelectScalar below picks this entry by its last argument, 9.
    DT_CurScalarList()->AddEntry("pressure", "pressure", 5, 9);
    SelectScalar(9);
    Click("SizeUseScalarButton"); // scaling off: nothing
    EXPECT_EQ(dialog->SizeScalar(), "temperature");
    Click("SizeScalingCheckBox");
    Click("SizeUseScalarButton");
    EXPECT_EQ(dialog->SizeScalar(), "pressure");
    EXPECT_EQ(Text("SizeScalingTextBox"), "Scalar: pressure");
    Click("ApplyButton");
    const ShapeOptions sent = SentRecord();
    EXPECT_EQ(NameField(sent.sizeName), "pressure");
    EXPECT_EQ(sent.bySize, 1);
    // Size and transparency each keep their own scalar, so taking pressure for the size leaves
    // this one as it was.
    EXPECT_EQ(NameField(sent.transparencyName), "temperature");
}

TEST_F(ShapeDialog, AReplyShowsTheServersShapeButKeepsTheStoredOne) {
    Open(13, "Colored Cubes");
    ShapeOptions record;
    record.kind = 2;
    // An unset size falls back to 1.00, and the scroll bar counts in hundredths, hence position
    // 100 below.
    record.size = kUnsetFloat;
    record.upper = 12;
    // The scroll bars sit 20 steps above the offset: 4 gives position 24, and the unset first
    // offset counts as 0 and gives 20.
    record.offset = {kUnsetFloat, 4, -3};
    record.transparency = 20;
    record.bySize = -1;
    // With bySize at -1 this name must not reach the dialog, whereas the same name must be taken
    // for the transparency, where byTransparency is 1.
    SetNameField(record.sizeName, "salinity");
    record.byTransparency = 1;
    SetNameField(record.transparencyName, "salinity");
    record.heightBands = 1;
    record.heightLimits = 1;
    record.outline = 0;
    ReplyWith(record);
    EXPECT_TRUE(IsChecked("SpheresButton"));
    EXPECT_EQ(Position("SizeScrollBar"), 100);
    EXPECT_EQ(Text("SizeTextBox"), "Shape Size = 1.00 ");
    EXPECT_EQ(Text("UpValueEditLine"), FormatValue(12, 4));
    // The record leaves lower at its default, which shows as an empty line rather than as a
    // number.
    EXPECT_EQ(Text("LowValueEditLine"), "");
    EXPECT_EQ(Text("MaxDataTextBox"), FormatValue(40, 4));
    EXPECT_EQ(Text("MinDataTextBox"), "");
    EXPECT_EQ(Position("TransLevelScrollBar"), 0);
    EXPECT_EQ(Position("XOffsetScrollBar"), 20);
    EXPECT_EQ(Position("YOffsetScrollBar"), 24);
    // Size scaling "not set": off, with the operator's variable as its scalar.
    EXPECT_FALSE(IsChecked("SizeScalingCheckBox"));
    EXPECT_EQ(dialog->SizeScalar(), "temperature");
    EXPECT_TRUE(IsChecked("TransScalingCheckBox"));
    EXPECT_EQ(dialog->TransparencyScalar(), "salinity");
    EXPECT_TRUE(IsChecked("ColorByHeightCheckBox"));
    EXPECT_TRUE(Control<gui::EditLine>("ColorByHeightEditLine")->isEnabled());
    EXPECT_TRUE(IsChecked("ClipByHeightCheckBox"));
    EXPECT_FALSE(IsChecked("ShowLinesCheckBox"));
    EXPECT_EQ(dialog->Stored().kind, kShapeCube);
}

TEST_F(ShapeDialog, ApplySendsTheControlsAndAnEmptyIntervalAsTheDefault) {
    Open(13, "Colored Cubes");
    Type("ColorByHeightEditLine", "");
    // Text that is not a number goes out as 0, while the emptied interval above goes out as 100
    // and the untouched lower limit as -kUnsetFloat.
    Type("UpValueEditLine", "junk");
    Click("TetraButton");
    Click("CenterButton");
    Click("ColorByHeightCheckBox");
    Click("OkButton");
    const ShapeOptions sent = SentRecord();
    EXPECT_EQ(sent.kind, kShapeTetrahedron);
    EXPECT_EQ(sent.bandHeight, 100.0f);
    EXPECT_EQ(sent.heightBands, 1);
    EXPECT_EQ(sent.upper, 0.0f);
    EXPECT_EQ(sent.lower, -kUnsetFloat);
    EXPECT_EQ(sent.offset[0], 0.0f);
    EXPECT_TRUE(dialog->isHidden());
}

TEST_F(ShapeDialog, TheDefaultsOfParticlePlotsArePointsByHeight) {
    Open(13, "Colored Cubes");
    commands.clear();
    Click("DefaultButton");
    EXPECT_EQ(Types(), (KindsOf<SetOptionsCmd, QueryOptionsCmd>()));
    EXPECT_EQ(SentRecord().kind, kShapeCube);
    EXPECT_EQ(SentRecord().heightBands, 0);
    EXPECT_EQ(NameField(SentRecord().sizeName), "temperature");

    // For an entry listed as "Plot Particles" (a wide screen's name), points coloured by height.
    OperatorEntry_c particles("Plot Particles", OperatorNoVariable, 15, 9, 301, kDataSet, slice);
    // The last argument is 13, as in Open above, so the different defaults come from the entry and
    // not from that number. The entry is declared before the dialog that gets its address, and so
    // outlives it.
    ColShapeOptionDialog shapes(mainWindow.get(), front_end_test::PopupsArchive(), slice,
                                &particles, 13);
    shapes.SetDefaults();
    // Clearing between the two calls means that the command read below can only come from
    // SendDefaults.
    commands.clear();
    shapes.SendDefaults();
    const ShapeOptions sent = ReadOptions<ShapeOptions>(Sent<SetOptionsCmd>().back().words);
    EXPECT_EQ(sent.kind, kShapePoint);
    EXPECT_EQ(sent.heightBands, 1);
    // The entry was made with OperatorNoVariable, so there is no scalar to name; the first dialog
    // sent temperature here.
    EXPECT_EQ(NameField(sent.sizeName), "NONE");
}

} // namespace
