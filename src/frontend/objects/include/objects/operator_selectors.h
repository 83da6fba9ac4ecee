/*
 * Lists operators as text rows while keeping their ids in a separate vector, so that a chosen row
 * can lead back to an operator. The shared base class holds the list, the ids and the choice; each
 * derived dialog adds the request its Raise was given and its own Apply. Each dialog has an Init
 * function and an accessor.
 */
#pragma once

// Two pop-ups that pick one operator that uses scaled colours: the one whose
// colours another operator shares, and the one a new colour bar is drawn for.

#include "core/dialog_bases.h"

#include <cstdint>
#include <string>
#include <vector>

class SelectorDialog_c : public ApplyDialog_c {
    Q_OBJECT
public:
    SelectorDialog_c(QWidget* parent, const std::string& archivePath, const std::string& prompt);
    ~SelectorDialog_c() override;

    void OK() override;
    int32_t ChosenOperatorId() const { return chosen_; }
    const std::vector<int32_t>& RowIds() const { return rowIds_; }
    gui::ListBox* List() const { return list_; }

protected:
    void ClearRows();
    void AddRow(const std::string& text, int32_t operatorId);
    void ShowOnTop();

    // -1 stands for no operator chosen.
    int32_t chosen_ = -1;
    gui::ListBox* list_ = nullptr;
    gui::TextBox* prompt_ = nullptr;
    // AddRow takes text and id together: entry i here belongs to row i of list_, so both must be
    // cleared and filled in step.
    std::vector<int32_t> rowIds_;
};

class ShareColorsSelector_c : public SelectorDialog_c {
    Q_OBJECT
public:
    ShareColorsSelector_c(QWidget* parent, const std::string& archivePath);
    ~ShareColorsSelector_c() override;

    void Raise(int32_t operatorId);
    void Refresh();
    int Apply() override;

private:
    // Refresh takes no argument, so the operator the dialog was raised for has to be remembered
    // here.
    int32_t requesting_ = -1;
};

class ColorbarSelector_c : public SelectorDialog_c {
    Q_OBJECT
public:
    ColorbarSelector_c(QWidget* parent, const std::string& archivePath);
    ~ColorbarSelector_c() override;

    void Raise(int32_t objectId, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    int Apply() override;

private:
    int32_t objectId_ = -1;
    // Apply has no parameters; the four coordinates given to Raise must outlast that call.
    int32_t place_[4] = {};
};

ShareColorsSelector_c* ShareColorsSelector();
ColorbarSelector_c* ColorbarSelector();

void ShareColorsSelectorInit(QWidget* parent, const std::string& popupsArchive);
void ColorbarSelectorInit(QWidget* parent, const std::string& popupsArchive);
// Back-message 3 (words 0, 2, 3, 4, 5) when the selector exists.
void ColorbarSelectorRaise(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
