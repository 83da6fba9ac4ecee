#pragma once

// The value-scale editor: the 50 value/colour entries of one parameter's scale
// beside the colours of a scaled colour control.

#include "core/dialog_bases.h"

#include "link/back_messages.h"
#include "link/message_records.h"

#include <QColor>

#include <array>
#include <cstdint>
#include <string>

class ScaleColorControl_c;
class ColorControl_c;
class ColorEditorView;
class QPainter;

class ScaleEditDialog : public ApplyDialog_c {
    Q_OBJECT
public:
    static constexpr int kRows = 10;
    static constexpr int kEntries = 50;

    ScaleEditDialog(QWidget* parent, const std::string& archivePath);
    ~ScaleEditDialog() override;

    void SetControl(ColorControl_c* control);
    void SetParameter(const std::string& name);
    // The bound control is being destroyed: unbind, close and ask for a redraw.
    void DropControl(ColorControl_c* control);
    // Back-message 5: the scale of the parameter asked for.
    void MsgScale(const ParameterScalingMsg& message);

    int Apply() override;

    void SetValue(int row, float value);
    bool CheckOrder(int entry) const;
    // Control entry shown beside scale entry e.
    int ScaleRowColor(int entry) const;

    ScaleTable& Entries() { return entries_; }
    const std::string& ShownName() const { return shownName_; }
    ColorControl_c* BoundControl() const { return control_; }
    int TopRow() const { return top_; }
    int SetCount() const;
    void RedrawRows();
    void RedrawRow(int row);
    // The colour and label of colour box r as drawn now.
    QColor BoxColor(int row) const;
    std::string BoxLabel(int row) const;

private:
    void TextChanged();
    void CommitRow(int row);
    void Scrolled(int position);
    void ClearValues();
    void UseVariable(bool vector);
    void LoadPressed();
    void SavePressed();
    void RedrawCount();
    void PaintBox(int row, QPainter& painter);

    ScaleTable entries_{};
    std::string shownName_;
    std::string requestedName_;
    ColorControl_c* control_ = nullptr;
    int top_ = 0;
    int editingRow_ = -1;
    bool textEvents_ = true;
    std::string folder_;

    gui::TextBox* paramText_ = nullptr;
    gui::TextBox* countText_ = nullptr;
    gui::ScrollBar* scrollBar_ = nullptr;
    std::array<gui::EditLine*, kRows> valueLines_{};
    std::array<ColorEditorView*, kRows> boxes_{};
};

// " % 6.4E " for values beyond ±9999.9 or non-zero below 0.0001 in magnitude, else " % 11.4f ".
std::string FormatScaleValue(float value);

// Makes the editor when there is none.
void ScaleEditorInit(QWidget* parent, const std::string& archivePath);
// Binds the control and shows the parameter's scale; nothing without the editor or a control.
void ScaleEditRaise(const std::string& parameter, ColorControl_c* control);
ScaleEditDialog* ScaleEditor();

void ShowParameterScaling(const ParameterScalingMsg& message); // back-message 5
