#pragma once

// The colour editors: the base with its cell picking and drawing steps, and the
// colour-map editor that edits one colour control at a time.

#include "core/dialog_bases.h"

#include "gui/own_control.h"

#include <QColor>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class ColorControl_c;
class QPainter;

// A view of a colour editor: its painting and pointer presses go to the editor.
class ColorEditorView : public gui::OwnControl {
    Q_OBJECT
public:
    ColorEditorView(QWidget* parent, std::function<void(QPainter&)> paint,
                    std::function<void(int, int)> press);
    void Paint(QPainter& painter) override;
    bool MouseDown(int x, int y, int buttons) override;

private:
    std::function<void(QPainter&)> paint_;
    std::function<void(int, int)> press_;
};

class ColorEditor_c : public ApplyDialog_c {
    Q_OBJECT
public:
    using ApplyDialog_c::ApplyDialog_c;

    virtual void PickCell(int, int) {}
    virtual void MarkHeldCells() {}
    virtual void DrawCells() {}
    virtual void DrawCurrentColor() {}

protected:
    // Texts of the three channel boxes: "Red    = %ld" and so on.
    static std::string ChannelText(int channel, long value);
    // Black on light colours (red or green at or above the threshold), white on dark ones.
    static QColor LabelColor(int red, int green, double threshold);
    // A scroll bar of a colour channel: 0-255, line step 1, page 25.
    static void SetUpChannelBar(QScrollBar* bar);
    // The current-colour box: "NotSet" on grey before a colour is applied, else the colour and
    // its 1-based number.
    static void PaintCurrentColor(QPainter& painter, const QRect& box, bool set, QColor colour,
                                  int number);

    // The steps both editors' construction shares. The three channel boxes and bars ("Red",
    // "Green", "Blue"), a moved bar handed to `moved` with its channel.
    void BindChannels(gui::TextBox* (&text)[3], gui::ScrollBar* (&bar)[3],
                      std::function<void(int channel, int value)> moved);
    // Each named push button calls its handler when clicked.
    void BindButtons(std::initializer_list<std::pair<const char*, std::function<void()>>> buttons);
    // The view of the cells over the top `heightShare` of the dialog; a press picks a cell.
    ColorEditorView* MakeCellView(double heightShare, std::function<void(QPainter&)> paint);
    // The current-colour view in place of the layout's frame of that name, which is hidden; null
    // (and the missing control logged) without the frame.
    ColorEditorView* MakeCurrentView(const std::string& frameName,
                                     std::function<void(QPainter&)> paint);
    // Shows a colour in the channel bars, without reporting them moved, and in their boxes.
    void ShowChannels(const int (&values)[3]);

    gui::TextBox* channelText_[3] = {};
    gui::ScrollBar* channelBar_[3] = {};
};

// The file dialog of the colour editors: it starts in `folder`, is shown again while the chosen
// name is a folder, and a name chosen for saving without extension gets `extension`. Empty when
// cancelled.
std::string ChooseColourFile(QWidget* parent, bool save, const std::string& title,
                             const std::string& filter, const std::string& extension,
                             const std::string& folder);

class MultiColorEditor_c : public ColorEditor_c {
    Q_OBJECT
public:
    MultiColorEditor_c(QWidget* parent, const std::string& archivePath);
    ~MultiColorEditor_c() override;

    void SetControl(ColorControl_c* control);
    void Show(ColorControl_c* control);
    // The control is going away: the editor lets it go and closes.
    void NoLongerValid(ColorControl_c* control);
    void RefreshPalette();

    int Apply() override;
    void Close() override;
    void OK() override;

    void PickCell(int x, int y) override;
    void MarkHeldCells() override;
    void DrawCells() override;
    void DrawCurrentColor() override;

    void Smooth();
    void Swap();
    void ApplyColor();

    ColorControl_c* CurrentControl() const { return control_; }
    int32_t SelectedIndex() const { return selectedIndex_; }
    bool Shown() const { return shown_; }
    // The cell rectangles of the cell view, one per entry (after the view was laid out).
    const std::vector<QRect>& CellRects() const { return cells_; }
    QWidget* CellView() const { return cellView_; }
    // The colour of a cell as it is drawn now.
    QColor CellColor(int entry) const;

private:
    void ResetSliders();
    void ChannelMoved(int channel, int value);
    void HoldPressed();
    void ClearPressed();
    void ClearAllPressed();
    void DefaultPressed();
    void LoadPressed();
    void SavePressed();
    void LayOutCells();
    void PaintCells(QPainter& painter);
    void PaintCurrent(QPainter& painter);
    void UpdateViews();
    void showEvent(QShowEvent* event) override;

    ColorControl_c* control_ = nullptr;
    int32_t selectedIndex_ = -1; // the palette index the sliders edit; -1 before one is picked
    bool colourPicked_ = false;  // a cell was picked since the sliders were reset
    bool warned_ = false;
    int32_t drawnIndex_ = -1;
    int drawnTextClass_ = -1;
    bool shown_ = false;
    bool colourApplied_ = false;
    std::vector<QColor> palette_;
    std::vector<QRect> cells_;
    std::string filePath_;

    ColorEditorView* cellView_ = nullptr;
    ColorEditorView* currentView_ = nullptr;
};

// The colour-map editor of the run, made at start-up; null before.
MultiColorEditor_c* ColorEditor();

// Start-up: 0 when the colour editor cannot be made (the program then ends with 1).
int ColorEditorInit(QWidget* parent, const std::string& popupsArchive);
