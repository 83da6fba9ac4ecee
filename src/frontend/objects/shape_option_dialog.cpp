/*
 * Edits how coloured shapes are drawn: the glyph, its size, offset and transparency, height bands,
 * value limits, and the scalars that may drive size and transparency. Raising the dialog first
 * shows stored_, then asks for the current options, and the reply updates the controls without
 * changing stored_. Apply goes the other way, reading the controls into stored_ and sending it.
 * The two scalar names live in members beside their text boxes, because the boxes show "<n/a>"
 * while scaling is off. Shape choice and the scaling switches decide which other controls are
 * enabled.
 */
#include "objects/shape_option_dialog.h"

#include "data/data_list.h"
#include "objects/label_option_dialogs.h"
#include "objects/operator_panel.h"

#include "link/operator_names.h"

#include <algorithm>

void SetNameField(std::array<char, 64>& field, const std::string& name) {
    field = TextField<64>(name);
}

std::string NameField(const std::array<char, 64>& field) {
    return FieldText(field);
}

namespace {
const char* const kOffsetBars[3] = {"XOffsetScrollBar", "YOffsetScrollBar", "ZOffsetScrollBar"};
// The shape buttons and the shape each chooses.
struct GlyphButton {
    const char* name;
    int32_t shape;
};
constexpr GlyphButton kGlyphs[4] = {{"CubesButton", kShapeCube},
                                    {"SpheresButton", kShapeSphere},
                                    {"TetraButton", kShapeTetrahedron},
                                    {"PointsButton", kShapePoint}};

// This is an inclusive range test, so a new shape is accepted here just when its constant lies
// between the cube's and the point's.
bool IsShape(int32_t kind) {
    return kind >= kShapeCube && kind <= kShapePoint;
}

} // namespace

ColShapeOptionDialog::ColShapeOptionDialog(QWidget* parent, const std::string& archivePath,
                                           ObjectEntry_c* object, OperatorEntry_c* op, int32_t kind)
    : OptionDialog_c(parent, archivePath, "ColShapeOptionDialog", object, op), kind_(kind) {
    transName_ = sizeName_ = VariableOrNone();
    upper_ = Bind<gui::EditLine>("UpValueEditLine");
    lower_ = Bind<gui::EditLine>("LowValueEditLine");
    maxData_ = Bind<gui::TextBox>("MaxDataTextBox");
    minData_ = Bind<gui::TextBox>("MinDataTextBox");
    // The handlers look up offsets_ when clicked, so it does not matter that the bars are bound in
    // the next loop. The anchor is captured by value because the loop variable is gone by then.
    for (size_t i = 0; i < kAnchorButtons.size(); ++i) {
        const AnchorButton anchor = kAnchorButtons[i];
        anchors_[i] = Bind<gui::PushButton>(anchor.name);
        OnClick(anchors_[i], [this, anchor] {
            MoveBar(offsets_[0], anchor.x);
            MoveBar(offsets_[1], anchor.y);
            // 20 is the middle of the 0 to 40 bar, which Apply turns into an offset of 0, so an
            // anchor sets x and y and puts z back to zero.
            MoveBar(offsets_[2], 20);
        });
    }
    for (int a = 0; a < 3; ++a) {
        offsets_[a] = Bind<gui::ScrollBar>(kOffsetBars[a]);
        SetUpBar(offsets_[a], 0, 40, 1, 5);
    }
    sizeText_ = Bind<gui::TextBox>("SizeTextBox");
    sizeBar_ = Bind<gui::ScrollBar>("SizeScrollBar");
    // The size bar counts in hundredths, so position 250 reads as "Shape Size = 2.50".
    SetUpBar(sizeBar_, 0, 1000, 1, 100);
    OnScroll(sizeBar_,
             [this](int p) { gui::SetText(sizeText_, Format("Shape Size = %1.2f ", p * 0.01)); });
    for (int g = 0; g < 4; ++g) {
        glyphs_[g] = Bind<gui::RadioButton>(kGlyphs[g].name);
        OnClick(glyphs_[g], [this, g] { GlyphChosen(kGlyphs[g].shape); });
    }
    transText_ = Bind<gui::TextBox>("TransLevelTextBox");
    transBar_ = Bind<gui::ScrollBar>("TransLevelScrollBar");
    SetUpBar(transBar_, 0, 16, 1, 1);
    OnScroll(transBar_,
             [this](int p) { gui::SetText(transText_, Format("Transparency Level = %d ", p)); });
    transScaling_ = Bind<gui::CheckBox>("TransScalingCheckBox");
    transReverse_ = Bind<gui::CheckBox>("TransReverseCheckBox");
    transUseScalar_ = Bind<gui::PushButton>("TransUseScalarButton");
    transScalarText_ = Bind<gui::TextBox>("TransScalingTextBox");
    sizeScaling_ = Bind<gui::CheckBox>("SizeScalingCheckBox");
    sizeReverse_ = Bind<gui::CheckBox>("SizeReverseCheckBox");
    sizeUseScalar_ = Bind<gui::PushButton>("SizeUseScalarButton");
    sizeScalarText_ = Bind<gui::TextBox>("SizeScalingTextBox");
    // The transparency box has its own handler because it also swaps the bar between two
    // remembered levels; the size box just switches its controls.
    OnClick(transScaling_, [this] { TransScalingToggled(); });
    OnClick(sizeScaling_, [this] { SizeScaling(Checked(sizeScaling_)); });
    OnClick(transUseScalar_, [this] { UseScalar(true); });
    OnClick(sizeUseScalar_, [this] { UseScalar(false); });
    showLines_ = Bind<gui::CheckBox>("ShowLinesCheckBox");
    byHeight_ = Bind<gui::CheckBox>("ColorByHeightCheckBox");
    heightLine_ = Bind<gui::EditLine>("ColorByHeightEditLine");
    intervalText_ = Bind<gui::TextBox>("IntervalText");
    OnClick(byHeight_, [this] { ColorByHeight(Checked(byHeight_)); });
    clip_ = Bind<gui::CheckBox>("ClipByHeightCheckBox");
    // The defaults go out before the request, so the options are asked for after the reset has
    // been sent.
    OnClick(Bind<gui::PushButton>("DefaultButton"), [this] {
        SendDefaults();
        RequestOptions();
    });
    OnClick(Bind<gui::PushButton>("EditColorsButton"), [this] { EditColors(); });
    OnClick(Bind<gui::PushButton>("ScaleButton"), [this] { EditScale(false); });
    OnClick(Bind<gui::PushButton>("NewCmapButton"), [this] { NewColorMap(); });
    OnClick(Bind<gui::PushButton>("ShareCmapButton"), [this] { ShareColors(); });
}

// "NONE" stands in when there is no operator entry or its variable name is empty; ReceiveOptions
// reads the same word as having no scalar.
std::string ColShapeOptionDialog::VariableOrNone() const {
    const OperatorEntry_c* op = GetOperatorEntry();
    return op && !op->VariableName().empty() ? op->VariableName() : std::string("NONE");
}

// The names are set twice, in the members that the controls use and in the fixed fields that are
// sent, so that both agree from the start.
void ColShapeOptionDialog::SetDefaults() {
    stored_ = ShapeOptions();
    transName_ = sizeName_ = VariableOrNone();
    SetNameField(stored_.transparencyName, transName_);
    SetNameField(stored_.sizeName, sizeName_);
    plainLevel_ = 0;
    // This is the level shown the first time transparency scaling is switched on, until the user
    // moves the bar.
    scaledLevel_ = 8;
}

void ColShapeOptionDialog::SendDefaults() {
    SetDefaults();
    // Only an entry listed under the particles' long name starts as points by height.
    if (GetOperatorEntry() &&
        GetOperatorEntry()->ListName() == kOperatorNames[OperatorParticles].longName) {
        // These must follow SetDefaults, which replaces the whole of stored_.
        stored_.kind = kShapePoint;
        stored_.heightBands = 1;
    }
    SendOptions(stored_);
}

void ColShapeOptionDialog::ShowLimits(const ShapeOptions& block) {
    gui::SetText(upper_, ValueText(block.upper, 4, true, true));
    gui::SetText(lower_, ValueText(block.lower, 4, true, true));
}

void ColShapeOptionDialog::ShowTransparency(int level) {
    // The label is written directly, not left to the scroll handler, so it is right even if the
    // bar does not move.
    gui::SetText(transText_, Format("Transparency Level = %d ", level));
    MoveBar(transBar_, level);
}

void ColShapeOptionDialog::ShowSize(float size) {
    gui::SetText(sizeText_, Format("Shape Size = %1.2f ", static_cast<double>(size)));
    // The bar holds whole hundredths, so a size of 2.5 goes to position 250; Apply multiplies by
    // 0.01 to get it back.
    MoveBar(sizeBar_, TruncatedPosition(static_cast<double>(size) * 100.0));
}

void ColShapeOptionDialog::RequestOptions() {
    const ShapeOptions& s = stored_;
    // A stored kind that is no shape leaves the buttons as they are. Just the checks are set here;
    // enabling controls by shape is left to GlyphChosen.
    if (IsShape(s.kind))
        for (int g = 0; g < 4; ++g)
            Check(glyphs_[g], kGlyphs[g].shape == s.kind);
    ShowLimits(s);
    ShowSize(s.size);
    // The name must be in place before SizeScaling runs, since that writes it into the scalar
    // text. The transparency pair below has the same order.
    sizeName_ = NameField(s.sizeName);
    SizeScaling(s.bySize == 1);
    Check(sizeReverse_, s.reverseSize != 0);
    Check(clip_, s.heightLimits != 0);
    if (heightLine_) {
        gui::SetText(heightLine_, Format("%f", static_cast<double>(s.bandHeight)));
        ColorByHeight(s.heightBands == 1);
    }
    ShowTransparency(s.transparency);
    transName_ = NameField(s.transparencyName);
    // TransScaling is called here, not the toggle handler, so showing stored options does not swap
    // the remembered levels.
    TransScaling(s.byTransparency == 1);
    Check(transReverse_, s.reverseTransparency != 0);
    Check(showLines_, s.outline == 1);
    for (int a = 0; a < 3; ++a)
        MoveBar(offsets_[a], TruncatedPosition(static_cast<double>(s.offset[a]) + 20.0));
    SendRequest();
}

void ColShapeOptionDialog::Raise() {
    RequestOptions();
    ShowRaised();
}

// The colour editor is a separate window, so it is closed explicitly along with the dialog.
void ColShapeOptionDialog::Cancel() {
    CloseColorEditor();
    Close();
}

// Shows the reply in the controls and leaves stored_ alone until Apply. Values that are blank or
// out of range get a neutral setting in place of the raw number.
int ColShapeOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const ShapeOptionsReply answer = reply.Read<ShapeOptionsReply>();
    const ShapeOptions& block = answer.options;
    if (IsShape(block.kind))
        GlyphChosen(block.kind);
    ShowLimits(block);
    Check(clip_, block.heightLimits == 1);
    gui::SetText(maxData_, ValueText(answer.maximum, 4, true, true));
    gui::SetText(minData_, ValueText(answer.minimum, 4, true, true));
    // A size that was not set is shown as 1.00, which is bar position 100.
    if (ShownBlank(block.size)) {
        gui::SetText(sizeText_, Format("Shape Size = %1.2f ", 1.0));
        MoveBar(sizeBar_, 100);
    } else {
        ShowSize(block.size);
    }
    ColorByHeight(block.heightBands == 1);
    Check(sizeReverse_, block.reverseSize == 1);
    Check(transReverse_, block.reverseTransparency == 1);
    // A scaling's switch and scalar: -1 is not set; on needs a scalar other than "NONE".
    auto scaling = [this](int32_t flag, const std::string& name, std::string& current,
                          void (ColShapeOptionDialog::*turn)(bool)) {
        // In each branch the name is settled before the switch is turned, because turning it on
        // writes the name out. A flag of 1 with the name "NONE" ends up off with the operator's
        // own variable; a flag of 0 with a real name is off and leaves the current name as it was.
        if (flag == -1) {
            current = VariableOrNone();
            (this->*turn)(false);
        } else if (flag != 0 && name != "NONE") {
            current = name;
            (this->*turn)(true);
        } else {
            if (name == "NONE")
                current = VariableOrNone();
            (this->*turn)(false);
        }
    };
    scaling(block.bySize, NameField(block.sizeName), sizeName_, &ColShapeOptionDialog::SizeScaling);
    scaling(block.byTransparency, NameField(block.transparencyName), transName_,
            &ColShapeOptionDialog::TransScaling);
    Check(showLines_, block.outline == 1);
    // A level outside the bar's range of 0 to 16 is shown as 0.
    ShowTransparency(block.transparency >= 0 && block.transparency <= 16 ? block.transparency : 0);
    // An offset of -5 goes to position 15, and one that was not set goes to the middle.
    for (int a = 0; a < 3; ++a)
        MoveBar(offsets_[a], ShownBlank(block.offset[a])
                                 ? 20
                                 : TruncatedPosition(static_cast<double>(block.offset[a]) + 20.0));
    return 1;
}

// Writes straight into stored_ through a reference, so the edits are kept as well as sent. With no
// shape button checked, the kind goes out as kShapeNone.
int ColShapeOptionDialog::Apply() {
    ShapeOptions& s = stored_;
    s.kind = kShapeNone;
    for (int g = 0; g < 4; ++g)
        if (Checked(glyphs_[g])) {
            s.kind = kGlyphs[g].shape;
            break;
        }
    s.size = static_cast<float>(Position(sizeBar_)) * 0.01f;
    s.bySize = Checked(sizeScaling_) ? 1 : 0;
    SetNameField(s.sizeName, sizeName_);
    s.reverseSize = Checked(sizeReverse_) ? 1 : 0;
    // Without the height field in the layout, the stored band settings stay as they are. A blank
    // field means a band height of 100.
    if (heightLine_) {
        s.heightBands = Checked(byHeight_) ? 1 : 0;
        const std::string interval = TextOf(heightLine_);
        s.bandHeight = IsBlank(interval) ? 100.0f : ReadNumber(interval);
    }
    const std::string upper = TextOf(upper_);
    const std::string lower = TextOf(lower_);
    // A blank limit becomes the unset marker for its side, positive for the upper and negative for
    // the lower, so neither end restricts the values.
    s.upper = IsBlank(upper) ? kUnsetFloat : ReadNumber(upper);
    s.lower = IsBlank(lower) ? -kUnsetFloat : ReadNumber(lower);
    s.heightLimits = Checked(clip_) ? 1 : 0;
    // Undoes the shift used for showing: position 15 is stored as -5, and the full range is -20 to
    // 20.
    for (int a = 0; a < 3; ++a)
        s.offset[a] = static_cast<float>(Position(offsets_[a]) - 20);
    s.transparency = Position(transBar_);
    s.byTransparency = Checked(transScaling_) ? 1 : 0;
    SetNameField(s.transparencyName, transName_);
    s.reverseTransparency = Checked(transReverse_) ? 1 : 0;
    s.outline = Checked(showLines_) ? 1 : 0;
    SendOptions(stored_);
    return 1;
}

// Serves both a click and a reply, and sets all four checks itself so that they agree with the
// shape. Points have no use of size, offset, transparency or lines here, so those controls are
// disabled.
void ColShapeOptionDialog::GlyphChosen(int glyph) {
    for (int g = 0; g < 4; ++g)
        Check(glyphs_[g], kGlyphs[g].shape == glyph);
    const bool on = glyph != kShapePoint;
    QWidget* controls[] = {transBar_,    transText_, transScaling_, sizeBar_,    sizeText_,
                           sizeScaling_, showLines_, offsets_[0],   offsets_[1], offsets_[2]};
    for (QWidget* control : controls)
        Enable(control, on);
    for (gui::PushButton* anchor : anchors_)
        Enable(anchor, on);
    // The reverse box and scalar controls need both a solid shape and their scaling box checked.
    // The boxes keep their checks while points are chosen, so going back to cubes enables the same
    // controls again.
    const bool trans = on && Checked(transScaling_);
    const bool size = on && Checked(sizeScaling_);
    for (QWidget* control :
         {static_cast<QWidget*>(transReverse_), static_cast<QWidget*>(transUseScalar_),
          static_cast<QWidget*>(transScalarText_)})
        Enable(control, trans);
    for (QWidget* control :
         {static_cast<QWidget*>(sizeReverse_), static_cast<QWidget*>(sizeUseScalar_),
          static_cast<QWidget*>(sizeScalarText_)})
        Enable(control, size);
}

// Reads sizeName_ for the text, so a caller that changes the name must do so before this call.
void ColShapeOptionDialog::SizeScaling(bool on) {
    Check(sizeScaling_, on);
    gui::SetText(sizeScalarText_,
                 on ? Format("Scalar: %s", sizeName_.c_str()) : std::string("Scalar: <n/a>"));
    Enable(sizeScalarText_, on);
    Enable(sizeReverse_, on);
    Enable(sizeUseScalar_, on);
}

void ColShapeOptionDialog::TransScaling(bool on) {
    Check(transScaling_, on);
    gui::SetText(transScalarText_,
                 on ? Format("Scalar: %s", transName_.c_str()) : std::string("Scalar: <n/a>"));
    Enable(transScalarText_, on);
    Enable(transReverse_, on);
    Enable(transUseScalar_, on);
}

// Keeps one level for each state of the box, saving the bar before moving it. With the bar at 3,
// checking the box saves 3 and shows 8 at first; if the user moves to 10 and unchecks it, 10 is
// saved and 3 comes back.
void ColShapeOptionDialog::TransScalingToggled() {
    const bool on = Checked(transScaling_);
    if (on) {
        plainLevel_ = Position(transBar_);
        ShowTransparency(scaledLevel_);
    } else {
        scaledLevel_ = Position(transBar_);
        ShowTransparency(plainLevel_);
    }
    TransScaling(on);
}

// Takes the scalar selected in the current list for one of the two scalings. It does nothing if
// that scaling is off, there is no list or nothing is selected. The new name is shown at once but
// is sent by Apply.
void ColShapeOptionDialog::UseScalar(bool transparency) {
    gui::CheckBox* box = transparency ? transScaling_ : sizeScaling_;
    DataList_c* scalars = DT_CurScalarList();
    if (!Checked(box) || !scalars || scalars->GetSelected() < 0)
        return;
    const std::string name = static_cast<const char*>(scalars->GetName(scalars->GetSelected()));
    (transparency ? transName_ : sizeName_) = name;
    gui::SetText(transparency ? transScalarText_ : sizeScalarText_,
                 Format("Scalar: %s", name.c_str()));
}

void ColShapeOptionDialog::ColorByHeight(bool on) {
    Check(byHeight_, on);
    Enable(heightLine_, on);
    Enable(intervalText_, on);
}
