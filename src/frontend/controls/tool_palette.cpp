/*
 * Keeps the palette of screen tools in step with the server, which makes the tools and gives them
 * their ids. Building the palette makes a toggle per table entry, and each toggle sends a create
 * command; ToolCreated later stores the id that comes back. Until then a selection by name waits
 * on a retry timer, whereas a click is sent at once with whatever id the toggle holds. Results
 * come in through ToolExecuted, which finds the toggle by id and runs its table callback, such as
 * the one that fills the location read-out. The dialogs, the current tool and the one waiting
 * selection are shared file-wide.
 */
#include "controls/tool_palette.h"

#include "controls/button_pictures.h"
#include "controls/log_source.h"
#include "core/exit_codes.h"
#include "core/main_menu.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "core/tool_ids.h"
#include "data/skew_dialogs.h"
#include "gui/window_placement.h"
#include "link/back_messages.h"
#include "ssclib/debug_log.h"

#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr int kRetryMs = 100;

// QPointer turns null when the dialog is deleted elsewhere, so the entry points can test it and
// ToolPaletteCreate can build a new one.
QPointer<ToolPaletteDialog> thePalette;
QPointer<LocationDialog> theLocation;
// The id last sent in a select command. It is -1 before any selection, and also after a click on a
// tool that had no id yet.
int32_t currentTool = -1;

// A selection waiting for the server's tool id, retried until it arrives.
std::unique_ptr<gui::Timer> retryTimer;
// Not owned. It names the toggle captured by the timer's callback, so the two are set and dropped
// together.
ToolPaletteToggle_c* retryToggle = nullptr;

// The timer may be the one whose tick runs now: it goes once the tick is over.
void DiscardRetry() {
    if (retryTimer) {
        retryTimer->Stop();
        // Releasing empties retryTimer at once, so ToolSelectionPending is false straight away
        // although Qt deletes the object later.
        retryTimer.release()->deleteLater();
    }
    retryToggle = nullptr;
}

void TK_LocationPopupCB(const ToolExecutedMsg& result, void*) {
    if (theLocation)
        theLocation->Show(result);
}

void TK_SkewPopupCB(const ToolExecutedMsg& result, void*) {
    ssDebugPrintf("TK_SkewPopupCB(ToolExecutedMsg_t Msg, void * /*UserData*/)");
    SkewDialogRaise(result);
}

void TK_InspectPopupCB(const ToolExecutedMsg&, void*) {
    ssDebugPrintf("TK_InspectPopupCB(ToolExecutedMsg_t Msg, void * /*UserData*/)");
}

// Fields not set here keep the defaults of ToolEntry, among them the enabled flag and the select
// callback that the toggle reads.
ToolEntry Tool(const char* name, int32_t kind, const char* cursor, ToolResultCallback result) {
    ToolEntry entry;
    entry.name = name;
    entry.kind = kind;
    entry.cursor = cursor;
    entry.result = result;
    return entry;
}

} // namespace

// The order here is the order of the toggles and of their create commands. The name does three
// jobs: it finds the button in the layout, goes to the server, and matches the server's answer
// back to the toggle, so it must agree in all three places.
const std::array<ToolEntry, 6>& ToolTable() {
    static const std::array<ToolEntry, 6> table = {
        Tool("Center Tool", ToolCenter, "P1000", nullptr),
        Tool("Annotate Tool", ToolAnnotate, "P1010", nullptr),
        Tool("ColorBar Tool", ToolColorBar, "P1020", nullptr),
        Tool("Location Tool", ToolLocation, "P1030", TK_LocationPopupCB),
        Tool("Skew Tool", ToolSkew, "P1040", TK_SkewPopupCB),
        Tool("Inspect Tool", ToolInspect, "P1050", TK_InspectPopupCB),
    };
    return table;
}

// ---- Toggles -----------------------------------------------------------------------------------

ToolPaletteToggle_c::ToolPaletteToggle_c(ToolPaletteDialog* palette, const ToolEntry& entry)
    : palette_(palette), localId_(NextToolId()), entry_(entry) {
    // Cut before its first use, so that the button lookup and the create command see the same
    // name, at most 127 characters long.
    entry_.name = entry_.name.substr(0, 127);
    {
        const LogSource source("CONTROLS/toolkit", __LINE__);
        button_ = palette->Control<gui::BitmapButton>(entry_.name);
    }
    if (button_) {
        // With the palette as context, Qt drops the connection when the palette goes; the lambda
        // holds a bare pointer to this toggle, which the palette owns.
        QObject::connect(button_, &QToolButton::clicked, palette,
                         [this] { palette_->OnToggle(this); });
        button_->setEnabled(entry_.enabled != 0);
        ShowSelected(false);
    }
    // Sent even if the layout has no such button. The answer arrives later through ToolCreated,
    // and serverId_ tells until then that the tool is unnamed.
    SndMsg(CreateToolCmd{.name = entry_.name, .kind = entry_.kind, .cursorName = entry_.cursor});
    created_ = 1;
}

ToolPaletteToggle_c::~ToolPaletteToggle_c() {
    // The timer's callback holds a pointer to this toggle and would run on a destroyed object if
    // the retry were left going.
    if (retryToggle == this)
        DiscardRetry();
    if (created_)
        SndMsg(DeleteToolCmd{serverId_});
}

void ToolPaletteToggle_c::ShowSelected(bool selected) {
    ShowButtonPicture(button_, palette_->ArchivePath(), selected ? 1 : 0);
}

// Sends the id as it stands, -1 included; Select is the caller that waits for a real one.
void ToolPaletteToggle_c::SetCurrent() {
    ssDebugPrintf("ToolPaletteToggle_c::SetCurrent");
    SndMsg(SelectToolCmd{serverId_});
    if (entry_.select)
        entry_.select(entry_.selectData);
    currentTool = serverId_;
}

void ToolPaletteToggle_c::Select() {
    if (serverId_ != -1) {
        ShowSelected(true);
        SetCurrent();
        // This may run inside the timer's own tick, which is why the discard defers the deletion.
        DiscardRetry();
        return;
    }
    // The server has not made the tool yet: try again shortly.
    if (!retryTimer || retryToggle != this) {
        DiscardRetry();
        retryTimer = std::make_unique<gui::Timer>([this] { Select(); });
        retryTimer->SetHeldWhileModal(true);
        retryToggle = this;
    }
    // Each tick runs Select again, which re-arms the timer while the id is missing. If the id
    // comes 150 ms after the selection, the tick at about 100 ms re-arms and the one at about 200
    // ms sends the command.
    retryTimer->StartOnce(kRetryMs);
}

// ---- Palette -----------------------------------------------------------------------------------

ToolPaletteDialog::ToolPaletteDialog(QWidget* parent, const std::string& archivePath,
                                     const std::string& layoutName)
    : RscDialog_c(parent, archivePath, layoutName) {
    // A palette whose layout did not load stays without toggles and is not shown, yet the object
    // exists, so lookups in it find nothing.
    if (!Loaded()) {
        ssDebugPrintf("Unable to Open Resource File '%s'", archivePath.c_str());
        return;
    }
    for (const ToolEntry& entry : ToolTable()) {
        // Must agree with ToolPaletteCreate, which picks the other layout for the same variant.
        if (ProductVariant == 2 && entry.name == "Skew Tool")
            continue;
        AddToggle(entry);
    }
    // At the screen's bottom left, under the control panel and clear of the graphics window and
    // of the data windows on the right.
    gui::PlaceAtScreenCorner(this, Qt::AlignBottom | Qt::AlignLeft);
    gui::MarkAsPalette(this);
    show();
    SetUp(1);
}

ToolPaletteDialog::~ToolPaletteDialog() {
    // The toggles send their delete commands here, while the palette's widgets still exist.
    toggles_.clear();
}

void ToolPaletteDialog::AddToggle(const ToolEntry& entry) {
    // Held by pointer so that a toggle keeps its address when the vector grows; the click and
    // retry callbacks have captured it.
    toggles_.push_back(std::make_unique<ToolPaletteToggle_c>(this, entry));
}

void ToolPaletteDialog::OnToggle(ToolPaletteToggle_c* toggle) {
    // The user's choice replaces a selection still waiting for the server.
    DiscardRetry();
    for (const auto& other : toggles_)
        if (other.get() != toggle)
            other->ShowSelected(false);
    toggle->ShowSelected(true);
    toggle->SetCurrent();
}

ToolPaletteToggle_c* ToolPaletteDialog::FindToggleByName(const std::string& name) const {
    const std::string key = name.substr(0, 128);
    for (const auto& toggle : toggles_)
        if (toggle->Entry().name.substr(0, 128) == key)
            return toggle.get();
    return nullptr;
}

ToolPaletteToggle_c* ToolPaletteDialog::FindToggleById(int32_t serverId) const {
    // A toggle the server has not named yet holds -1 and answers to no id.
    for (const auto& toggle : toggles_)
        if (toggle->ServerId() != -1 && toggle->ServerId() == serverId)
            return toggle.get();
    return nullptr;
}

// ---- Location read-out -------------------------------------------------------------------------

LocationDialog::LocationDialog(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "LocationDialog") {
    if (!Loaded())
        return;
    const LogSource source("CONTROLS/toolkit", __LINE__);
    xUnits_ = Control<gui::TextBox>("XUnitsTextBox");
    xLocation_ = Control<gui::TextBox>("XLocTextBox");
    yUnits_ = Control<gui::TextBox>("YUnitsTextBox");
    yLocation_ = Control<gui::TextBox>("YLocTextBox");
    if (auto* close = Control<gui::PushButton>("CloseButton"))
        connect(close, &QPushButton::clicked, this, [this] { Close(); });
}

void LocationDialog::Show(const ToolExecutedMsg& message) {
    const ToolLocationResult result = ToolLocationResult::Read(message);
    // Longer text is cut by snprintf: after the three characters of the prefix and the closing
    // null, 296 are left for the units.
    char text[300];
    std::snprintf(text, sizeof text, "X: %s", result.xUnits.c_str());
    gui::SetText(xUnits_, text);
    std::snprintf(text, sizeof text, "%f", static_cast<double>(result.x));
    gui::SetText(xLocation_, text);
    std::snprintf(text, sizeof text, "Y: %s", result.yUnits.c_str());
    gui::SetText(yUnits_, text);
    std::snprintf(text, sizeof text, "%f", static_cast<double>(result.y));
    gui::SetText(yLocation_, text);
    ShowAndRaise();
    SetUp(1);
}

// ---- Entry points ------------------------------------------------------------------------------

ToolPaletteDialog* ThePalette() {
    return thePalette.data();
}

LocationDialog* TheLocationDialog() {
    return theLocation.data();
}

int32_t CurrentToolId() {
    return currentTool;
}

bool ToolSelectionPending() {
    return retryTimer && retryTimer->Active();
}

void ToolPaletteCreate(QWidget* parent, const std::string& mainArchive) {
    try {
        // Each dialog is checked by itself, so a repeated call keeps what exists and makes only
        // what is gone.
        if (!thePalette) {
            // Ids belong to the tools of the earlier palette, so a new one starts with none
            // selected.
            currentTool = -1;
            thePalette = new ToolPaletteDialog(
                parent, mainArchive, ProductVariant == 2 ? "ToolkitKsrDialog" : "ToolkitDialog");
            FollowWindowWithMenuItem(kItemToolPalette, thePalette);
        }
        if (!theLocation) {
            theLocation = new LocationDialog(parent, mainArchive);
            // The read-out stays hidden until a location result shows it.
            theLocation->hide();
        }
    } catch (const std::bad_alloc&) {
        puprintf(0, 0, kPopupError, "Unable to allocate memory for Screen Tool %s", "");
        msgprintf(0, 0, "Unable to allocate memory for Screen Tool %s", "");
        std::exit(kExitStartFailure);
    }
}

void ToolPaletteRaise() {
    if (!thePalette)
        return;
    thePalette->ShowAndRaise();
    thePalette->SetUp(1);
}

void ToolPaletteClose() {
    if (thePalette)
        thePalette->Close();
}

// Puts out the other buttons at once, but the chosen one lights only when its id is known. A name
// that matches no tool leaves them all unlit and does not cancel a selection already waiting.
void SelectToolByName(const std::string& name) {
    if (!thePalette)
        return;
    for (const auto& toggle : thePalette->Toggles()) {
        if (toggle->Entry().name == name)
            toggle->Select();
        else
            toggle->ShowSelected(false);
    }
}

void ToolCreated(const ToolCreatedMsg& tool) {
    if (!thePalette)
        return;
    // Sends nothing itself; a selection waiting for this id picks it up at its next tick.
    if (ToolPaletteToggle_c* toggle = thePalette->FindToggleByName(tool.name))
        toggle->SetServerId(tool.toolId);
}

void ToolExecuted(const ToolExecutedMsg& result) {
    if (!thePalette)
        return;
    ToolPaletteToggle_c* toggle = thePalette->FindToggleById(result.toolId);
    if (!toggle) {
        msgprintf(0, 0, "Unable to find toggle %d", result.toolId);
        return;
    }
    // The center, annotate and color bar tools have no result callback, so their results end here.
    if (toggle->Entry().result)
        toggle->Entry().result(result, toggle->Entry().resultData);
}
