#pragma once

// The sounding set-up dialog, which asks the server for the columns of a picked grid column, and
// the dialog that shows their Skew-T/log-p diagram and saves it as a GIF.

#include "core/dialog_bases.h"
#include "core/toggle_group.h"
#include "data/skew_diagram.h"
#include "data/sounding_columns.h"
#include "gui/controls.h"
#include "gui/own_control.h"
#include "link/back_messages.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

// The diagram as a control: rendered into an off-screen image kept until the size changes.
class SkGraphUserControl : public gui::OwnControl {
    Q_OBJECT
public:
    explicit SkGraphUserControl(QWidget* parent = nullptr);
    SkewDiagram& Diagram() { return diagram_; }
    void Paint(QPainter& painter) override;
    // Renders the diagram at the control's size and answers the image.
    const QImage& Render();

private:
    SkewDiagram diagram_;
    QImage image_;
};

class SkewGraphDialog : public RscDialog_c {
    Q_OBJECT
public:
    SkewGraphDialog(QWidget* parent, const std::string& archivePath);
    SkGraphUserControl* Graph() const { return graph_; }
    void SaveImagePressed();
    // Renders the diagram and writes it as a GIF; 0 on success. A picture that cannot be written
    // is told in a pop-up, and an older file of the name stays as it was.
    int SaveGIF(const std::string& path);

private:
    SkGraphUserControl* graph_ = nullptr;
    std::string imagePath_;
};

class SkewDialog : public ApplyDialog_c {
    Q_OBJECT
public:
    SkewDialog(QWidget* parent, const std::string& archivePath);

    // The sounding tool's pick: the time, frame, data set, object and element, and the point's
    // longitude, latitude and height.
    void SetPoint(const ToolSoundingResult& pick);
    void FillVariableLists();
    int Apply() override;
    void ReceiveColumn(const SoundingColumnMsg& column);
    std::string TimeText() const;

    SkewGraphDialog* Graph() const { return graph_.get(); }
    const SoundingUnits& Units() const { return units_; }

private:
    struct Toggle {
        const char* name;
        gui::PushButton* control = nullptr;
    };
    gui::PushButton* Button(const char* name);
    bool On(const char* name) const;

    std::unique_ptr<SkewGraphDialog> graph_;
    ToolSoundingResult pick_{.dataSetId = -1};
    SoundingUnits units_;
    SoundingColumns columns_;
    std::vector<int32_t> scalarIds_, vectorIds_;
    int kept_[5] = {-1, -1, -1, -1, -1};
    gui::ComboBox* combos_[5] = {};
    std::vector<std::pair<std::string, gui::PushButton*>> toggles_;
    std::vector<std::unique_ptr<ToggleGroup_c>> groups_;
    ToggleGroup_c* temperatureKind_ = nullptr;
    ToggleGroup_c* moistureKind_ = nullptr;
    bool togglesComplete_ = true;
};

SkewDialog* SkewSetupWindow();

void SkewDialogMsg(const SoundingColumnMsg& column); // back-message 37
// The sounding set-up, raised by the tool palette's Skew-T tool with its result.
void SkewDialogRaise(const ToolExecutedMsg& toolResult);
