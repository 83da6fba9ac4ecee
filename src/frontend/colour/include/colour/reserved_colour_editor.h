#pragma once

// The reserved-colour editor: the 13 fixed colours of the colour table (entries
// 19-31) that plots use where no colour block colours them.

#include "colour/colour_files.h"
#include "colour/colour_map_editor.h"

#include <array>

class ResColorEditor_c : public ColorEditor_c {
    Q_OBJECT
public:
    static constexpr int kFirstEntry = 19;
    static constexpr int kLastEntry = 31;

    ResColorEditor_c(QWidget* parent, const std::string& archivePath);
    ~ResColorEditor_c() override;

    void Raise();
    int Apply() override;
    void Close() override;

    void PickCell(int x, int y) override;
    void DrawCells() override {}
    void DrawCurrentColor() override {}

    void DefaultPressed();
    void LoadPressed();
    void SavePressed();

    const ReservedColors& Colours() const { return colours_; }
    ReservedColors& Colours() { return colours_; }
    const ReservedColors& Defaults() const { return defaults_; }
    int SelectedIndex() const { return selectedIndex_; }
    // The swatch rectangles of the list view, one per reserved colour.
    std::vector<QRect> Swatches() const;
    QWidget* ListView() const { return listView_; }

    static const std::array<const char*, 13> kNames;

private:
    void ResetSliders();
    void LoadFromTable();
    void ReloadPalette();
    void ChannelMoved(int channel, int value);
    void ApplyColour();
    void PaintList(QPainter& painter);
    void PaintCurrent(QPainter& painter);

    ReservedColors colours_;
    ReservedColors defaults_;
    int selectedIndex_ = -1;    // the reserved colour the sliders edit; -1 before one is picked
    bool colourPicked_ = false; // a swatch was picked since the sliders were reset
    bool warned_ = false;
    int drawnIndex_ = -1;
    bool shown_ = false;
    bool colourApplied_ = false;
    std::string filePath_;

    ColorEditorView* listView_ = nullptr;
    ColorEditorView* currentView_ = nullptr;
};

ResColorEditor_c* ReservedColorEditor();

void ResColorEditorInit(QWidget* parent, const std::string& popupsArchive);
void ResColorRaise();
