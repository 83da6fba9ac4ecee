#pragma once

// The option dialogs of value labels and tags: size, anchor and offset,
// direction of the text, and (labels) the value range, bad data and units.

#include "objects/option_dialog.h"

#include <array>
#include <cstdint>

// What the label and tag dialogs share: the anchor buttons, offsets, size and direction.
class PlacedTextDialog : public OptionDialog_c {
    Q_OBJECT
public:
    PlacedTextDialog(QWidget* parent, const std::string& archivePath, const std::string& layout,
                     ObjectEntry_c* object, OperatorEntry_c* op, bool labels);

    void Raise() override;
    void Cancel() override { Close(); }
    void SetDefaults() override { stored_ = LabelOptions(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void RequestOptions();
    void SendDefaults();
    void Anchor(int x, int y);
    void DirectionChosen(int direction);

    const LabelOptions& Stored() const { return stored_; }

protected:
    void Fill(const LabelOptions& block);

    bool labels_;
    LabelOptions stored_;
    gui::EditLine* upper_ = nullptr;
    gui::EditLine* lower_ = nullptr;
    gui::TextBox* maxData_ = nullptr;
    gui::TextBox* minData_ = nullptr;
    std::array<gui::ScrollBar*, 3> offsets_{};
    gui::TextBox* sizeText_ = nullptr;
    gui::ScrollBar* sizeBar_ = nullptr;
    std::array<gui::RadioButton*, 6> directions_{};
    gui::CheckBox* badData_ = nullptr;
    gui::CheckBox* units_ = nullptr;
    gui::CheckBox* point_ = nullptr;
};

class LabelOptionDialog : public PlacedTextDialog {
    Q_OBJECT
public:
    LabelOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                      OperatorEntry_c* op, int32_t kind);
    int32_t Kind() const { return kind_; }

private:
    int32_t kind_;
};

class TagOptionDialog : public PlacedTextDialog {
    Q_OBJECT
public:
    TagOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                    OperatorEntry_c* op);
};

// The anchor short-cuts' offset scroll positions, shared with the shape dialog: X, Y for the
// buttons up-left, up-right, centre, low-left and low-right (Z stays 20).
struct AnchorButton {
    const char* name;
    int x;
    int y;
};
extern const std::array<AnchorButton, 5> kAnchorButtons;
