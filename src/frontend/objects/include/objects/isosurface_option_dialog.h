/*
 * Keeps the rendering choices together in one IsoRenderOptions block and the colour block's id
 * apart from it, so the two can change independently.
 */
#pragma once

// The option dialog of an isosurface's rendering: the iso value, the
// transparency level and the isosurface's colour map.

#include "objects/option_dialog.h"

class IsoOptionDialog : public OptionDialog_c {
    Q_OBJECT
public:
    IsoOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                    OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override { Close(); }
    // Replaces the whole block with a default-constructed one; blockId_ and the controls keep what
    // they had.
    void SetDefaults() override { kept_ = IsoRenderOptions(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void RequestOptions();
    void EditIsoColors();

    // Returns a reference, so a caller that holds on to it sees later changes to kept_.
    const IsoRenderOptions& Kept() const { return kept_; }
    int32_t ColorBlockId() const { return blockId_; }

private:
    void ShowLevel(int level);

    IsoRenderOptions kept_;
    int32_t blockId_ = -1;
    gui::TextBox* maxText_ = nullptr;
    gui::TextBox* minText_ = nullptr;
    gui::EditLine* valueLine_ = nullptr;
    gui::TextBox* transText_ = nullptr;
    gui::ScrollBar* transBar_ = nullptr;
};
