// The layouts the objects unit loads and the controls it finds in them.
#include "objects_layouts.h"

#include "core/option_words.h"

namespace {

using K = ControlKind;

// Joins each axis letter with each suffix, finishing X before Y and Z. The three stream suffixes
// give nine controls: XMaxTextBox, XMinTextBox, XMultiEditLine, then YMaxTextBox and so on. A
// control that is not repeated for the three axes has to be added by the caller.
std::vector<ExpectedControl> AxisControls(const std::vector<std::pair<std::string, K>>& suffixes) {
    std::vector<ExpectedControl> controls;
    for (const char* axis : {"X", "Y", "Z"})
        for (const auto& [suffix, kind] : suffixes)
            controls.push_back({axis + suffix, kind, ""});
    return controls;
}

// Keeps the order and does not filter duplicates, so a name already in the target would be listed
// twice. The added list is a copy, which leaves the caller's own list usable afterwards.
void Append(std::vector<ExpectedControl>& to, std::vector<ExpectedControl> more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Shared by the arrow, contour, coloured field, coloured line and shape dialogs. The isosurface
// dialog has EditColorsButton alone and therefore lists it itself.
std::vector<ExpectedControl> ColourTools() {
    return {{"EditColorsButton", K::PushButton, ""},
            {"ScaleButton", K::PushButton, ""},
            {"NewCmapButton", K::PushButton, ""},
            {"ShareCmapButton", K::PushButton, ""}};
}

// Shared by the tag, label and shape dialogs. The anchors are push buttons that act on the offset
// bars: in the label test UpLeftButton moves X to 10 and Y to 30.
std::vector<ExpectedControl> Anchors() {
    std::vector<ExpectedControl> controls;
    for (const char* name :
         {"UpLeftButton", "UpRightButton", "CenterButton", "LowLeftButton", "LowRightButton"})
        controls.push_back({name, K::PushButton, ""});
    for (const char* name : {"XOffsetScrollBar", "YOffsetScrollBar", "ZOffsetScrollBar"})
        controls.push_back({name, K::ScrollBar, ""});
    return controls;
}

// Popup adds these three to each dialog it builds, so the lists below leave them out. NameDialog
// does not go through Popup and names its own OkButton beside CancelButton.
std::vector<ExpectedControl> DialogButtons() {
    return {{"ApplyButton", K::PushButton, ""},
            {"OkButton", K::PushButton, ""},
            {"CloseButton", K::PushButton, ""}};
}

// Puts the closing buttons after the caller's controls and fixes the group to Popups. The list is
// taken by value, so the buttons go into a private copy and a shared list such as lineWidth can be
// passed again.
ExpectedLayout Popup(const std::string& name, std::vector<ExpectedControl> controls) {
    Append(controls, DialogButtons());
    return {name, ArchiveGroup::Popups, std::move(controls)};
}

} // namespace

// Builds the table from top to bottom, with shared lists copied and then extended. The order of
// the steps matters: a control appended before a list is pushed belongs to that layout, one
// appended afterwards does not.
std::vector<ExpectedLayout> ObjectsLayouts() {
    std::vector<ExpectedLayout> layouts;

    // These five fixed controls are followed by seven for each operator row, 5 + 4 * 7 = 33 in
    // all. Rows count from 1, so the first is Name1TextBox to OpSub1.
    std::vector<ExpectedControl> objects = {{"CreateButton", K::PushButton, ""},
                                            {"RemoveButton", K::PushButton, ""},
                                            {"ClassListBox", K::ListBox, ""},
                                            {"ObjectListBox", K::ListBox, ""},
                                            {"ScrollBar", K::ScrollBar, ""}};
    // The operator rows, four of them.
    for (int r = 1; r <= 4; ++r)
        Append(objects, {{Format("Name%dTextBox", r), K::TextBox, ""},
                         {Format("Param%dTextBox", r), K::TextBox, ""},
                         {Format("Set%dButton", r), K::CheckBox, ""},
                         {Format("Clear%dButton", r), K::CheckBox, ""},
                         {Format("Options%dButton", r), K::PushButton, ""},
                         {Format("OpAdd%d", r), K::PushButton, ""},
                         {Format("OpSub%d", r), K::PushButton, ""}});
    // This layout and NameDialog belong to the Main group. They are pushed directly because Popup
    // would file them under Popups and add the three closing buttons.
    layouts.push_back({"OperatorsDialog", ArchiveGroup::Main, objects});
    layouts.push_back({"NameDialog",
                       ArchiveGroup::Main,
                       {{"OkButton", K::PushButton, ""},
                        {"CancelButton", K::PushButton, ""},
                        {"NameEditLine", K::EditLine, ""}}});
    layouts.push_back(Popup("SelectionListDialog", {{"SelectionListBox", K::ListBox, ""},
                                                    {"SelectionTextBox", K::TextBox, ""}}));

    // Six suffixes give 18 controls, with a separate On and Off pair for each axis. The seven
    // single controls, four colour tools and three closing buttons bring the dialog to 32.
    std::vector<ExpectedControl> arrows = AxisControls({{"MinTextBox", K::TextBox},
                                                        {"MaxTextBox", K::TextBox},
                                                        {"MultiEditLine", K::EditLine},
                                                        {"OffsetEditLine", K::EditLine},
                                                        {"OnButton", K::RadioButton},
                                                        {"OffButton", K::RadioButton}});
    Append(arrows, {{"LengthEditLine", K::EditLine, ""},
                    {"DefaultButton", K::PushButton, ""},
                    {"SpeedCheckBox", K::CheckBox, ""},
                    {"SingleCheckBox", K::CheckBox, ""},
                    {"StandardCheckBox", K::CheckBox, ""},
                    {"BarbsCheckBox", K::CheckBox, ""},
                    {"BadDataCheckBox", K::CheckBox, ""}});
    Append(arrows, ColourTools());
    layouts.push_back(Popup("ArrowsOptionDialog", arrows));

    // Spelling varies within this list: LabelSizeScrollbar and LabelDensityScrollbar have a small
    // b, LineWidthScrollBar a capital one.
    std::vector<ExpectedControl> contours = {
        {"MaxValueTextBox", K::TextBox, ""},     {"MinValueTextBox", K::TextBox, ""},
        {"HighTextBox", K::TextBox, ""},         {"HighContEditLine", K::EditLine, ""},
        {"LowTextBox", K::TextBox, ""},          {"LowContEditLine", K::EditLine, ""},
        {"IntervalTextBox", K::TextBox, ""},     {"IntervalEditLine", K::EditLine, ""},
        {"CustomTextBox", K::TextBox, ""},       {"CustomListBox", K::ListBox, ""},
        {"AddButton", K::PushButton, ""},        {"RemoveButton", K::PushButton, ""},
        {"CustomButton", K::PushButton, ""},     {"LogButton", K::PushButton, ""},
        {"LineWidthTextBox", K::TextBox, ""},    {"LineWidthScrollBar", K::ScrollBar, ""},
        {"LabelSizeTextBox", K::TextBox, ""},    {"LabelSizeScrollbar", K::ScrollBar, ""},
        {"LabelDensityTextBox", K::TextBox, ""}, {"LabelDensityScrollbar", K::ScrollBar, ""},
        {"ColorValueCheckBox", K::CheckBox, ""}, {"FillCheckBox", K::CheckBox, ""},
        {"DefaultButton", K::PushButton, ""},
    };
    // Unlike the operator rows these count from 0, giving Line0RadioButton to Line4RadioButton.
    for (int i = 0; i < 5; ++i)
        contours.push_back({Format("Line%dRadioButton", i), K::RadioButton, ""});
    Append(contours, ColourTools());
    layouts.push_back(Popup("ContourOptionDialog", contours));

    // The coloured fields and coloured lines: a value range and the colour tools.
    std::vector<ExpectedControl> colouredPlot = {{"MaxValueTextBox", K::TextBox, ""},
                                                 {"MinValueTextBox", K::TextBox, ""},
                                                 {"UpValueEditLine", K::EditLine, ""},
                                                 {"LowValueEditLine", K::EditLine, ""},
                                                 {"DefaultButton", K::PushButton, ""}};
    // The colour tools go in before the two copies are taken, so both dialogs get them. What only
    // one dialog has is added to its copy.
    Append(colouredPlot, ColourTools());
    std::vector<ExpectedControl> fields = colouredPlot;
    Append(fields, {{"DistortEditLine", K::EditLine, ""},
                    {"DistOnButton", K::PushButton, ""},
                    {"DistOffButton", K::PushButton, ""},
                    {"TransTextBox", K::TextBox, ""},
                    {"TransScrollBar", K::ScrollBar, ""}});
    layouts.push_back(Popup("ColFieldOptionDialog", fields));
    // Copied from colouredPlot, not from fields, which keeps the distortion and transparency
    // controls out of the line dialog.
    std::vector<ExpectedControl> lines = colouredPlot;
    Append(lines, {{"LineWidthTextBox", K::TextBox, ""}, {"LineWidthScrollBar", K::ScrollBar, ""}});
    layouts.push_back(Popup("ColLineOptionDialog", lines));

    std::vector<ExpectedControl> references = AxisControls({{"MaxTextBox", K::TextBox},
                                                            {"MinTextBox", K::TextBox},
                                                            {"UnitsTextBox", K::TextBox},
                                                            {"HighEditLine", K::EditLine},
                                                            {"LowEditLine", K::EditLine},
                                                            {"IntervalEditLine", K::EditLine}});
    references.push_back({"DefaultButton", K::PushButton, ""});
    layouts.push_back(Popup("RefLineOptionDialog", references));

    std::vector<ExpectedControl> placed = Anchors();
    Append(placed, {{"SizeTextBox", K::TextBox, ""},
                    {"SizeScrollBar", K::ScrollBar, ""},
                    {"PointButton", K::CheckBox, ""},
                    {"DefaultButton", K::PushButton, ""}});
    // Counted from 0, this order agrees with the direction numbers in the label tests, where
    // YPosButton sends 1, XNegButton 3 and YNegButton 4.
    for (const char* name :
         {"XPosButton", "YPosButton", "ZPosButton", "XNegButton", "YNegButton", "ZNegButton"})
        placed.push_back({name, K::RadioButton, ""});
    // The tag entry is complete at this point, and the controls appended next reach the label
    // dialog alone. Pushing it after that Append would make the tag layout expect limit lines and
    // data boxes too.
    layouts.push_back(Popup("TagOptionDialog", placed));
    Append(placed, {{"UpValueEditLine", K::EditLine, ""},
                    {"LowValueEditLine", K::EditLine, ""},
                    {"MaxDataTextBox", K::TextBox, ""},
                    {"MinDataTextBox", K::TextBox, ""},
                    {"BadDataButton", K::CheckBox, ""},
                    {"UnitsButton", K::CheckBox, ""}});
    layouts.push_back(Popup("LabelOptionDialog", placed));

    // Starts from new anchors instead of placed, because this dialog has no direction buttons. Its
    // PointsButton is a radio button beside cubes, spheres and tetra, not the PointButton check
    // box of tags and labels.
    std::vector<ExpectedControl> shapes = Anchors();
    Append(shapes, {{"UpValueEditLine", K::EditLine, ""},
                    {"LowValueEditLine", K::EditLine, ""},
                    {"MaxDataTextBox", K::TextBox, ""},
                    {"MinDataTextBox", K::TextBox, ""},
                    {"SizeTextBox", K::TextBox, ""},
                    {"SizeScrollBar", K::ScrollBar, ""},
                    {"CubesButton", K::RadioButton, ""},
                    {"SpheresButton", K::RadioButton, ""},
                    {"TetraButton", K::RadioButton, ""},
                    {"PointsButton", K::RadioButton, ""},
                    {"TransLevelTextBox", K::TextBox, ""},
                    {"TransLevelScrollBar", K::ScrollBar, ""},
                    {"TransScalingCheckBox", K::CheckBox, ""},
                    {"TransReverseCheckBox", K::CheckBox, ""},
                    {"TransUseScalarButton", K::PushButton, ""},
                    {"TransScalingTextBox", K::TextBox, ""},
                    {"SizeScalingCheckBox", K::CheckBox, ""},
                    {"SizeReverseCheckBox", K::CheckBox, ""},
                    {"SizeUseScalarButton", K::PushButton, ""},
                    {"SizeScalingTextBox", K::TextBox, ""},
                    {"ShowLinesCheckBox", K::CheckBox, ""},
                    {"ColorByHeightCheckBox", K::CheckBox, ""},
                    {"ColorByHeightEditLine", K::EditLine, ""},
                    {"IntervalText", K::TextBox, ""},
                    {"ClipByHeightCheckBox", K::CheckBox, ""},
                    {"DefaultButton", K::PushButton, ""}});
    Append(shapes, ColourTools());
    layouts.push_back(Popup("ColShapeOptionDialog", shapes));

    std::vector<ExpectedControl> streams = AxisControls(
        {{"MaxTextBox", K::TextBox}, {"MinTextBox", K::TextBox}, {"MultiEditLine", K::EditLine}});
    Append(streams, {{"LineWidthTextBox", K::TextBox, ""},
                     {"LineWidthScrollBar", K::ScrollBar, ""},
                     {"FasterButton", K::RadioButton, ""},
                     {"BetterButton", K::RadioButton, ""},
                     {"DensityTextBox", K::TextBox, ""},
                     {"DensityScrollBar", K::ScrollBar, ""},
                     {"DefaultButton", K::PushButton, ""}});
    layouts.push_back(Popup("StreamOptionDialog", streams));

    // Stays unchanged so that three dialogs can use it: drape and map extend their own copies,
    // while the connection dialog takes the pair as it is.
    const std::vector<ExpectedControl> lineWidth = {{"LineWidthTextBox", K::TextBox, ""},
                                                    {"LineWidthScrollBar", K::ScrollBar, ""}};
    std::vector<ExpectedControl> drape = lineWidth;
    // The one MultiListBox in the table; the other list boxes are of kind ListBox.
    drape.push_back({"MapListBox", K::MultiListBox, ""});
    layouts.push_back(Popup("DrapeMapOptionDialog", drape));
    layouts.push_back(Popup("ConnectionOptionDialog", lineWidth));
    std::vector<ExpectedControl> map = lineWidth;
    Append(map, {{"OffsetEditLine", K::EditLine, ""}, {"OffsetScrollBar", K::ScrollBar, ""}});
    // Spelt with Options, where the other dialogs have Option. The class used in the map test has
    // the same spelling.
    layouts.push_back(Popup("MapOptionsDialog", map));
    // The bounds are MaximumTextBox and MinimumTextBox here, not MaxValueTextBox and
    // MinValueTextBox as for contours, and the isosurface test reads them by these names.
    layouts.push_back(Popup("IsoOptionDialog", {{"MaximumTextBox", K::TextBox, ""},
                                                {"MinimumTextBox", K::TextBox, ""},
                                                {"ValueEditLine", K::EditLine, ""},
                                                {"TransTextBox", K::TextBox, ""},
                                                {"TransScrollBar", K::ScrollBar, ""},
                                                {"EditColorsButton", K::PushButton, ""}}));
    // This dialog has neither colour tools nor a DefaultButton, so with the closing buttons it
    // comes to nine controls.
    layouts.push_back(Popup("PartOptionDialog", {{"HeightIncEditLine", K::EditLine, ""},
                                                 {"MaxClipEditLine", K::EditLine, ""},
                                                 {"MinClipEditLine", K::EditLine, ""},
                                                 {"HeightButton", K::RadioButton, ""},
                                                 {"TypeButton", K::RadioButton, ""},
                                                 {"SourceButton", K::RadioButton, ""}}));
    return layouts;
}
