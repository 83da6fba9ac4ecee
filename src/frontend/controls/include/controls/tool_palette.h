#pragma once

// The tool palette: one bitmap button per interactive tool (centre, annotate,
// colour bar, location, Skew-T sounding, inspect). The server makes each tool
// at the front end's request and runs the current one when the user clicks
// in the graphics window; a tool's result goes to its result callback. The
// location tool's result shows in the location read-out.

#include "core/dialog_bases.h"
#include "gui/timer.h"
#include "link/back_messages.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ToolPaletteDialog;

// A tool's result: the whole back-message 42 record and the callback's user data.
using ToolResultCallback = void (*)(const ToolExecutedMsg& result, void* userData);
using ToolSelectCallback = void (*)(void* userData);

struct ToolEntry {
    std::string name; // at most 127 characters
    int32_t reserved = 0;
    int32_t kind = 0; // the server's tool kind
    std::string text; // empty
    std::string cursor;
    int enabled = 1;
    ToolSelectCallback select = nullptr;
    void* selectData = nullptr;
    ToolResultCallback result = nullptr;
    void* resultData = nullptr;
};

// The six tools in palette order.
const std::array<ToolEntry, 6>& ToolTable();

class ToolPaletteToggle_c {
public:
    ToolPaletteToggle_c(ToolPaletteDialog* palette, const ToolEntry& entry);
    ~ToolPaletteToggle_c();
    ToolPaletteToggle_c(const ToolPaletteToggle_c&) = delete;
    ToolPaletteToggle_c& operator=(const ToolPaletteToggle_c&) = delete;

    // Shows the toggle selected and makes its tool current; until the server has answered with
    // the tool's id, retries every 100 ms.
    void Select();
    void ShowSelected(bool selected);
    void SetCurrent();

    const ToolEntry& Entry() const { return entry_; }
    int32_t ServerId() const { return serverId_; }
    void SetServerId(int32_t id) { serverId_ = id; }
    gui::BitmapButton* Button() const { return button_; }

private:
    ToolPaletteDialog* palette_;
    int32_t serverId_ = -1;
    int32_t localId_ = 0;
    ToolEntry entry_;
    gui::BitmapButton* button_ = nullptr;
    int created_ = 0;
};

class ToolPaletteDialog : public RscDialog_c {
public:
    ToolPaletteDialog(QWidget* parent, const std::string& archivePath,
                      const std::string& layoutName);
    ~ToolPaletteDialog() override;

    void AddToggle(const ToolEntry& entry);
    void OnToggle(ToolPaletteToggle_c* toggle);
    ToolPaletteToggle_c* FindToggleByName(const std::string& name) const;
    ToolPaletteToggle_c* FindToggleById(int32_t serverId) const;
    const std::vector<std::unique_ptr<ToolPaletteToggle_c>>& Toggles() const { return toggles_; }

private:
    std::vector<std::unique_ptr<ToolPaletteToggle_c>> toggles_;
};

class LocationDialog : public RscDialog_c {
public:
    LocationDialog(QWidget* parent, const std::string& archivePath);
    // Shows a location tool's result: the X and Y label texts and values.
    void Show(const ToolExecutedMsg& result);

private:
    gui::TextBox* xUnits_ = nullptr;
    gui::TextBox* xLocation_ = nullptr;
    gui::TextBox* yUnits_ = nullptr;
    gui::TextBox* yLocation_ = nullptr;
};

ToolPaletteDialog* ThePalette();
LocationDialog* TheLocationDialog();
// The server id of the current tool; -1 before one was chosen.
int32_t CurrentToolId();
// Whether a selection waits for the server's answer (its retry timer runs).
bool ToolSelectionPending();

// Tool palette and location read-out.
void ToolPaletteCreate(QWidget* parent, const std::string& mainArchive);
void ToolPaletteRaise();
void ToolPaletteClose();
void SelectToolByName(const std::string& name);
void ToolCreated(const ToolCreatedMsg& tool);     // back-message 41
void ToolExecuted(const ToolExecutedMsg& result); // back-message 42
