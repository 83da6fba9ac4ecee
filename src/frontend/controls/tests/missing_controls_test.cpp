// Dialogs whose layouts lack controls: every missing control is named in the
// debug log, and the dialogs go on working with what they have.

#include "command_log.h"
#include "controls/annotation_dialog.h"
#include "controls/bounds_option_dialog.h"
#include "controls/control_panel.h"
#include "controls/frame_dialog.h"
#include "controls/printer_setup_dialog.h"
#include "controls/settings_dialog.h"
#include "controls/slicer_dialog.h"
#include "controls/tool_palette.h"
#include "core/front_end_windows.h"
#include "ssclib/debug_log.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using controls_test::CommandLog;
using controls_test::MainArchive;
using controls_test::PopupLog;

const std::string kSparseMain = CONTROLS_SPARSE_MAIN;
const std::string kSparsePopups = CONTROLS_SPARSE_POPUPS;

// The debug log written while it lives.
class DebugLog {
public:
    DebugLog() : path_(scratch_.file("debug.log")) { ssDebugWriteTo(path_.c_str()); }
    ~DebugLog() { ssDebugClose(); }
    // Closes the log before reading the file, then reopens it for appending, so that later lines
    // follow the earlier ones and a second call returns both.
    std::string Text() {
        ssDebugClose();
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        ssDebugAppendTo(path_.c_str());
        return text.str();
    }

private:
    // Must stay above path_: members are initialised in the order of declaration, and path_ is
    // made from this folder.
    quor_test::ScratchDir scratch_;
    std::string path_;
};

// True when the first line reporting this control for this archive starts with the source's name.
// The gap is the space between the message's two sentences, which differs between dialogs. Later
// reports of the same control are not looked at.
bool Names(const std::string& log, const std::string& source, const std::string& archive,
           const std::string& control, const char* gap = " ") {
    const std::string line = "Error Reading the resource file '" + archive + "'." + gap +
                             "Unable to find '" + control + "'";
    const size_t at = log.find(line);
    if (at == std::string::npos)
        return false;
    // The line carries the dialog's source position; the log names a source
    // without its folder.
    const size_t start = log.rfind('\n', at);
    // With no newline before the match, the report is on the first line and starts at 0. With a
    // newline at 40, it starts at 41.
    const size_t from = start == std::string::npos ? 0 : start + 1;
    // The parenthesis is part of the comparison, so "controls" matches "controls(" but not a
    // longer name that begins with the same letters.
    return log.compare(from, source.size() + 1, source + "(") == 0;
}

TEST(MissingControls, ThePanelNamesThemAndWorksWithout) {
    testing_support::GuiApplication();
    ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
    DebugLog debug;
    CommandLog log;
    ControlPanelDialog panel(nullptr, kSparseMain);
    ASSERT_EQ(panel.Loaded(), 1);
    // The text is taken before any handler is called, so the missing controls must have been
    // reported while the panel was being built.
    const std::string text = debug.Text();
    for (const char* control : {"StopButton", "XRotateDial", "ZTranslateSlider", "HomeViewButton"})
        EXPECT_TRUE(Names(text, "controls", kSparseMain, control)) << control;
    EXPECT_EQ(panel.Dial(0), nullptr);
    EXPECT_EQ(gui::TextOf(panel.Find<gui::TextBox>("TimeTextBox")), "00:00:00 GMT");
    panel.AnimateForward();
    panel.StopAnimation();
    panel.OnStepForward();
    panel.OnAutoRotate(1, 0);
    panel.OnHomeView();
    panel.SetView(1, 2, 3, 4, 5, 6);
    panel.BeginInteraction();
    panel.EndInteraction();
    // The log has recorded since before the panel was built, so the list must hold every command
    // in order. Eight calls give seven commands, and building the panel gives none.
    EXPECT_EQ(log.Types(),
              (KindsOf<AnimationStateCmd, AnimationStateCmd, FrameStepCmd, AutoRotationCmd,
                       HomeViewCmd, ModeFlagCmd, DisplaySwitchOffCmd>()));
}

TEST(MissingControls, ThePrinterSetUpNamesThemAndRefusesToPrint) {
    testing_support::GuiApplication();
    DebugLog debug;
    CommandLog log;
    PopupLog popups;
    PrinterSetupDialog dialog(nullptr, kSparsePopups, "/root");
    const std::string text = debug.Text();
    for (const char* control : {"FileRadioButton", "PrinterComboBox", "CancelButton"})
        EXPECT_TRUE(Names(text, "print_nt", kSparsePopups, control, "  ")) << control;
    dialog.Raise();
    // The result of Find is used unchecked, so the sparse layout has to keep this button.
    dialog.Find<gui::PushButton>("OkButton")->click();
    EXPECT_EQ(dialog.SetupComplete(), 0);
    // With the set-up refused, this must send neither a DumpImageCmd nor a PrintCmd. The exact
    // list below would show either one.
    dialog.Print();
    dialog.SetPrinter("PDF file printer");
    dialog.Done();
    EXPECT_EQ(log.Types(), (KindsOf<DialogClosedCmd, PrintDoneCmd>()))
        << "the close, then the end of a job";
}

TEST(MissingControls, TheOtherDialogsWorkWithWhatTheyHave) {
    testing_support::GuiApplication();
    ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
    DebugLog debug;
    CommandLog log;
    PopupLog popups;

    SetSlicerPeers({[](int32_t& dataClassId, int32_t& dataSetId) {
                        dataClassId = dataSetId = 1;
                        return true;
                    },
                    [](const std::string&, ObjectNameCallback callback) { callback("Cut"); }});
    SlicerDialogCreate(nullptr, kSparseMain);
    SlicerDialog* slicer = TheSlicerDialog();
    SlicerDialogSetup("Slice 1", 0, 1, 1, nullptr);
    slicer->OnArbitrary();
    slicer->OnXZ();
    slicer->OnValueEntered();
    EXPECT_EQ(slicer->ApplyPressed(), 1);
    // Twelve bytes of 1 make whatever is read from them nonzero: a 32-bit integer there would be
    // 0x01010101. The temporary vector lives until the end of the statement, long enough for the
    // call that takes its pointer.
    MsgFrame_c ones = msg::EmptyFrame(SlicerPositionMsg::kType);
    ones.SetBytes(0, std::vector<unsigned char>(12, 1).data(), 12);
    SlicerStatusMsg(SlicerPositionMsg::From(ones));
    SlicerTypesMsg(1, 1, 1);
    slicer->Close();
    EXPECT_EQ(slicer->PitchDial(), nullptr);
    delete slicer;
    SetSlicerPeers({});

    SettingsDialog settings(nullptr, kSparseMain);
    settings.Raise();
    EXPECT_EQ(settings.Apply(), 1);
    settings.ShowDataBounds(1);
    settings.ShowTransparency(0);

    // Declared before the dialog that is given it, and so destroyed after it.
    BoundsBoxes boxes;
    BoundsBoxMsg box;
    box.subKind = 1;
    box.dataSetId = 4;
    box.name = "Grid";
    // The message goes through its frame form and back, so the box arrives as it would after being
    // decoded from a frame.
    boxes.Receive(BoundsBoxMsg::From(box.ToFrame()));
    BoundsOptionDialog bounds(nullptr, kSparseMain, boxes);
    bounds.Raise();
    bounds.ShowAxis(1);
    bounds.OnEdge(0);
    EXPECT_EQ(bounds.Apply(), 1);

    AnnotationDialog annotation(nullptr, controls_test::PopupsArchive());
    AnnotationDialog sparseAnnotation(nullptr, kSparsePopups);
    sparseAnnotation.Show(3, 10, 20, 2, "note");
    EXPECT_EQ(sparseAnnotation.Apply(), 1);
    sparseAnnotation.OnDelete();

    FrameDialog frameDialog(nullptr, kSparsePopups);
    frameDialog.Show(0);
    frameDialog.OnLocal();
    frameDialog.OnGmt();
    EXPECT_EQ(frameDialog.Apply(), 0) << "no offset line: the offset is refused";

    // Read once at the end: the log was open while all the dialogs were built, so this text holds
    // the reports of each.
    const std::string text = debug.Text();
    EXPECT_TRUE(Names(text, "planecont", kSparseMain, "SlicerScrollBar"));
    EXPECT_TRUE(Names(text, "settings", kSparseMain, "WidthScrollBar"));
    EXPECT_TRUE(Names(text, "bounds_opt", kSparseMain, "HighEditLine"));
    EXPECT_TRUE(Names(text, "annotate", kSparsePopups, "AnnotateEditLine"));
    EXPECT_TRUE(Names(text, "framebox", kSparsePopups, "TZOffsetEditLine"));
    // The slice was still made.
    std::vector<int> kinds;
    for (const QJsonObject& request : log.Decoded(CreateObjectCmd::kType))
        kinds.push_back(request["request"].toObject()["request_kind"].toInt());
    // One request of kind 2 is enough, wherever it stands among the others. The missing controls
    // must not have stopped it.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), 2), kinds.end());
}

TEST(MissingControls, APaletteMakesEveryToolEvenWithoutItsButton) {
    testing_support::GuiApplication();
    DebugLog debug;
    CommandLog log;
    ToolPaletteCreate(nullptr, kSparseMain);
    ASSERT_NE(ThePalette(), nullptr);
    // Exactly six commands, all of type 69, must come from creating the palette, although the
    // button of "Inspect Tool" is missing.
    EXPECT_EQ(log.Types(), std::vector<int32_t>(6, 69));
    const std::string text = debug.Text();
    EXPECT_TRUE(Names(text, "toolkit", kSparseMain, "Inspect Tool"));
    // This control is in the sparse layout, so it must not be reported. It also shows that Names
    // does not accept just any control.
    EXPECT_FALSE(Names(text, "toolkit", kSparseMain, "Center Tool"));
    // The tool's id arrives in this message, so it has to come before the selection by name, which
    // then makes 5 the current id.
    ToolCreated(ToolCreatedMsg{"Skew Tool", 5});
    SelectToolByName("Skew Tool");
    EXPECT_EQ(CurrentToolId(), 5);
    // No local variable owns these two dialogs, so the test deletes them itself.
    delete ThePalette();
    delete TheLocationDialog();
}

} // namespace
