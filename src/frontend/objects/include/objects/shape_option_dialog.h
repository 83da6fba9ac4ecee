/*
 * Declares the dialog that edits one ShapeOptions record of an operator, on top of the request,
 * reply and send steps of OptionDialog_c. The record and the two scalar names are the dialog's own
 * state, while the control pointers tie it to the loaded layout. Outside callers read that state
 * through const accessors.
 */
#pragma once

// The option dialog of the coloured-shape operators: glyph, size and
// transparency (each optionally scaled by a scalar), value limits, anchor and
// offsets, outline lines, colouring or clipping by height, colour-map tools.

#include "objects/option_dialog.h"

#include <array>

// Puts a name into a 64-character record field: at most 63 characters and a terminator.
void SetNameField(std::array<char, 64>& field, const std::string& name);
std::string NameField(const std::array<char, 64>& field);

class ColShapeOptionDialog : public OptionDialog_c {
    Q_OBJECT
public:
    ColShapeOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                         OperatorEntry_c* op, int32_t kind);

    void Raise() override;
    void Cancel() override;
    void SetDefaults() override;
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;
    void OK() override { OKIgnoringApply(); }

    void RequestOptions();
    void SendDefaults();
    void GlyphChosen(int glyph);
    void SizeScaling(bool on);
    void TransScaling(bool on);
    void TransScalingToggled();
    void UseScalar(bool transparency);
    void ColorByHeight(bool on);

    const ShapeOptions& Stored() const { return stored_; }
    const std::string& TransparencyScalar() const { return transName_; }
    const std::string& SizeScalar() const { return sizeName_; }
    int32_t Kind() const { return kind_; }

private:
    std::string VariableOrNone() const;
    void ShowLimits(const ShapeOptions& block);
    void ShowTransparency(int level);
    void ShowSize(float size);

    ShapeOptions stored_;
    std::string transName_;
    std::string sizeName_;
    // Separate levels for the plain and the scaled case, starting at 0 and 8, so that one can
    // change without overwriting the other.
    int plainLevel_ = 0;
    int scaledLevel_ = 8;
    // Has no initial value here, unlike the two levels above, so the constructor must set it
    // before Kind() is read.
    int32_t kind_;

    // The controls are looked up by name and not deleted by this class. They start as null because
    // Bind gives null for a control the layout lacks, so use them through the null-safe helpers.
    gui::EditLine* upper_ = nullptr;
    gui::EditLine* lower_ = nullptr;
    gui::TextBox* maxData_ = nullptr;
    gui::TextBox* minData_ = nullptr;
    std::array<gui::PushButton*, 5> anchors_{};
    std::array<gui::ScrollBar*, 3> offsets_{};
    gui::TextBox* sizeText_ = nullptr;
    gui::ScrollBar* sizeBar_ = nullptr;
    std::array<gui::RadioButton*, 4> glyphs_{};
    gui::TextBox* transText_ = nullptr;
    gui::ScrollBar* transBar_ = nullptr;
    gui::CheckBox* transScaling_ = nullptr;
    gui::CheckBox* transReverse_ = nullptr;
    gui::PushButton* transUseScalar_ = nullptr;
    gui::TextBox* transScalarText_ = nullptr;
    gui::CheckBox* sizeScaling_ = nullptr;
    gui::CheckBox* sizeReverse_ = nullptr;
    gui::PushButton* sizeUseScalar_ = nullptr;
    gui::TextBox* sizeScalarText_ = nullptr;
    gui::CheckBox* showLines_ = nullptr;
    gui::CheckBox* byHeight_ = nullptr;
    gui::EditLine* heightLine_ = nullptr;
    gui::TextBox* intervalText_ = nullptr;
    gui::CheckBox* clip_ = nullptr;
};
