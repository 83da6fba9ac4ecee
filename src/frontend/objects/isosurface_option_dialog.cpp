/*
 * Edits the value and transparency of an isosurface and opens the colour editor for it. Raising
 * the dialog shows the kept settings at once and requests the server's; the reply overwrites the
 * kept settings and supplies the colour block id. Apply reads the controls back into the kept
 * record and sends it.
 */
#include "objects/isosurface_option_dialog.h"

#include "colour/colour_controls.h"
#include "colour/colour_map_editor.h"

IsoOptionDialog::IsoOptionDialog(QWidget* parent, const std::string& archivePath,
                                 ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "IsoOptionDialog", object, op) {
    maxText_ = Bind<gui::TextBox>("MaximumTextBox");
    minText_ = Bind<gui::TextBox>("MinimumTextBox");
    valueLine_ = Bind<gui::EditLine>("ValueEditLine");
    transText_ = Bind<gui::TextBox>("TransTextBox");
    transBar_ = Bind<gui::ScrollBar>("TransScrollBar");
    SetUpBar(transBar_, 0, 16, 1, 1);
    OnScroll(transBar_,
             [this](int p) { gui::SetText(transText_, Format("Transparency Level = %d ", p)); });
    OnClick(Bind<gui::PushButton>("EditColorsButton"), [this] { EditIsoColors(); });
}

// The caption is set here as well as in the scroll handler, because a Qt bar that is already at
// this position reports no change.
void IsoOptionDialog::ShowLevel(int level) {
    gui::SetText(transText_, Format("Transparency Level = %d ", level));
    MoveBar(transBar_, level);
}

void IsoOptionDialog::RequestOptions() {
    gui::SetText(valueLine_, ValueText(kept_.settings.isoValue, 4, true, false));
    ShowLevel(kept_.settings.transparency);
    SendRequest();
}

void IsoOptionDialog::Raise() {
    ShowRaised();
    RequestOptions();
}

int IsoOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const IsoRenderOptionsReply answer = reply.Read<IsoRenderOptionsReply>();
    gui::SetText(maxText_, ValueText(answer.maximum, 4, true, false));
    gui::SetText(minText_, ValueText(answer.minimum, 4, true, false));
    // EditIsoColors finds its colour control by this id, so the button follows the block named in
    // the latest reply.
    blockId_ = answer.colorBlockId;
    kept_.settings = answer.settings;
    gui::SetText(valueLine_, ValueText(kept_.settings.isoValue, 4, true, false));
    ShowLevel(kept_.settings.transparency);
    return 1;
}

int IsoOptionDialog::Apply() {
    const std::string text = TextOf(valueLine_);
    // A blank field stands for no value and is sent as the not-set marker instead of a number.
    kept_.settings.isoValue = IsBlank(text) ? kUnsetFloat : ReadNumber(text);
    // Position gives 0 for a missing bar, so without this test the kept transparency would be
    // lost.
    if (transBar_)
        kept_.settings.transparency = Position(transBar_);
    SendOptions(kept_);
    return 1;
}

void IsoOptionDialog::EditIsoColors() {
    ColorControl_c* control = FindColorControl(blockId_);
    MultiColorEditor_c* editor = ColorEditor();
    if (control && editor && control->HasRange())
        editor->Show(control);
}
