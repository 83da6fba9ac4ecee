/*
 * Defines a new macro from the items the server lists, or shows an existing macro without its OK
 * button. For a new one, BeginNew empties the working entry, the server's item messages fill it
 * through AddItem, and the end-of-list message shows the dialog. OK checks the entry and sends the
 * selected items; only the server's reply that the definition is written adds the entry to the
 * macro list and saves that list. The working entry carries the data through all these steps.
 */
#include "data/macro_define_dialog.h"

#include "core/main_window.h"
#include "core/messages.h"
#include "core/server_link.h"
#include "data/macro_list_dialog.h"
#include "gui/file_select.h"
#include "gui/message_box.h"

#include <QSignalBlocker>

#include <algorithm>
#include <filesystem>

// Nonzero while the list of items is being fetched or changed by the program; SelectionChanged
// then does nothing. The macro list's Create sets it and ListComplete clears it on both of its
// ways out.
int MacroFilling = 0;

namespace {

MacroDefineDialog* theMacroDefine = nullptr;
// The filter the user chose last in the macro file selection.
int macroFileFilterIndex = 0;

// The server's text fields hold 255 characters and their end.
constexpr size_t kTextField = 256;

// Four leading spaces mark an operator of the data object above it. A text shorter than four
// characters compares unequal and so counts as an object.
bool IsOperatorLine(const std::string& text) {
    return text.compare(0, 4, "    ") == 0;
}

} // namespace

MacroDefineDialog::MacroDefineDialog(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "MacroDefineDialog") {
    // The first dialog made is the one MacroDefineWindow answers and server messages reach.
    if (!theMacroDefine)
        theMacroDefine = this;
    if (!Loaded())
        return;
    // A missing name line is reported and the others are still looked up; after it, the first
    // missing control ends the look-ups and leaves the dialog without handlers.
    nameLine_ = Control<gui::EditLine>("NameEditLine");
    gui::PushButton* select = nullptr;
    gui::PushButton* close = nullptr;
    if (!(fileLine_ = Control<gui::EditLine>("FileNameEditLine")) ||
        !(select = Control<gui::PushButton>("SelectPushButton")) ||
        !(describeBox_ = Control<gui::TextEditor>("DescribeEditBox")) ||
        !(objectList_ = Control<gui::ListBox>("ObjectListBox")) ||
        !(okButton_ = Control<gui::PushButton>("OkButton")) ||
        !(close = Control<gui::PushButton>("CloseButton")))
        return;
    // A click selects or deselects one line, leaving the others as they are.
    objectList_->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(okButton_, &QPushButton::clicked, this, [this] { OkPressed(); });
    connect(close, &QPushButton::clicked, this, [this] { Close(); });
    connect(select, &QPushButton::clicked, this, [this] { SelectPressed(); });
    connect(objectList_, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
}

MacroDefineDialog::~MacroDefineDialog() {
    if (theMacroDefine == this)
        theMacroDefine = nullptr;
}

// Undoes what ShowEntry did to the controls, since one dialog serves both uses. It must run before
// the item list is requested, because the replies append to the working entry.
void MacroDefineDialog::BeginNew() {
    working_ = MacroEntry_c{};
    if (describeBox_)
        describeBox_->setReadOnly(false);
    if (okButton_)
        okButton_->show();
}

void MacroDefineDialog::AddItem(const std::string& text) {
    // Items start out selected, so the user takes away what the macro should not hold.
    working_.items.push_back({text, 1});
}

void MacroDefineDialog::ListComplete() {
    if (working_.items.empty()) {
        puprintf(0, 0, kPopupError,
                 "Unable to create macro object. No objects currently loaded.\n");
        MacroFilling = 0;
        return;
    }
    FillControls();
    SetUp(1);
    ShowAndRaise();
    MacroFilling = 0;
}

// Works on a copy, so selecting lines here does not change the entry in the macro list.
void MacroDefineDialog::ShowEntry(const MacroEntry_c& entry) {
    if (okButton_)
        okButton_->hide();
    if (describeBox_)
        describeBox_->setReadOnly(true);
    working_ = entry;
    FillControls();
    SetUp(1);
    ShowAndRaise();
}

// Runs on the server's reply, not on OK: the new entry is copied from working_ as it stands then.
// It starts as not loaded, and not missing because its file has just been written.
void MacroDefineDialog::Saved() {
    MacroListDialog* list = MacroListWindow();
    if (!list)
        return;
    auto entry = std::make_unique<MacroEntry_c>(working_);
    entry->loaded = 0;
    entry->missing = false;
    // Going from the last item to the first, an erase moves only items already visited, so no
    // index is skipped.
    for (size_t i = entry->items.size(); i-- > 0;)
        if (entry->items[i].selected == 0)
            entry->items.erase(entry->items.begin() + static_cast<std::ptrdiff_t>(i));
    list->AddEntry(std::move(entry));
    Close();
    list->SaveList();
}

void MacroDefineDialog::FillControls() {
    if (!Fillable())
        return;
    gui::SetText(nameLine_, working_.name);
    gui::SetText(fileLine_, working_.path);
    gui::SetText(describeBox_, working_.description);
    // Filling is no selection by the user.
    const QSignalBlocker quiet(objectList_);
    objectList_->clear();
    for (const MacroItem_c& item : working_.items)
        objectList_->addItem(QString::fromStdString(item.text));
    // Line i of the list box stands for working_.items[i]; SelectionChanged relies on this same
    // order.
    for (size_t i = 0; i < working_.items.size(); ++i)
        objectList_->item(static_cast<int>(i))->setSelected(working_.items[i].selected == 1);
}

// The items are left out because SelectionChanged keeps their selected flags up to date.
void MacroDefineDialog::StoreControls() {
    if (!Fillable())
        return;
    working_.name = gui::TextOf(nameLine_);
    working_.path = gui::TextOf(fileLine_);
    working_.description = gui::TextOf(describeBox_);
}

void MacroDefineDialog::SelectionChanged() {
    if (MacroFilling || !objectList_)
        return;
    // Deselecting a line below emits itemSelectionChanged again; the flag makes that nested call
    // return at once.
    MacroFilling = 1;
    const int lines = std::min(objectList_->count(), static_cast<int>(working_.items.size()));
    for (int i = 0; i < lines; ++i)
        working_.items[i].selected = objectList_->item(i)->isSelected() ? 1 : 0;
    // An operator belongs to a macro only together with its data object.
    bool objectSelected = false;
    // One pass is enough because operators follow their object. With "Wind", "    Barbs" and "
    // Streamlines" all selected, deselecting "Wind" clears both others; clicking "    Barbs" while
    // "Wind" is off deselects it again. An operator before the first object is cleared as well.
    for (int i = 0; i < lines; ++i) {
        MacroItem_c& item = working_.items[i];
        if (!IsOperatorLine(item.text)) {
            objectSelected = item.selected == 1;
        } else if (item.selected == 1 && !objectSelected) {
            objectList_->item(i)->setSelected(false);
            item.selected = 0;
        }
    }
    MacroFilling = 0;
}

// Answers 1 when the working entry may be sent, and 0 after the first failed check, which has then
// told the user, or when the user declines to overwrite. It reads working_, so StoreControls has
// to run first.
int MacroDefineDialog::Validate() {
    if (working_.name.empty()) {
        puprintf(0, 0, kPopupError, "Macro definition must have a name.\n");
        return 0;
    }
    // The list file keeps a name on one line of its own.
    if (HasLineBreak(working_.name)) {
        puprintf(0, 0, kPopupError, "Macro name must be one line of text. Please respecify.\n");
        return 0;
    }
    if (MacroListDialog* list = MacroListWindow(); list && !list->NameIsUnique(working_.name)) {
        puprintf(0, 0, kPopupError,
                 "Macro name must be unique within macro list. Please respecify.\n");
        return 0;
    }
    // A bare name such as "a.mcr" has an empty parent path, which is no directory, so the path
    // must include its folder. A path of 255 bytes passes and one of 256 is refused.
    const std::filesystem::path path(working_.path);
    std::error_code error;
    // The server is sent the path in one text field: a longer path would name another file.
    // A path naming a folder cannot become the macro file, nor one that the list file could
    // not keep on one line.
    if (HasLineBreak(working_.path) || !std::filesystem::is_directory(path.parent_path(), error) ||
        FileNamePart(working_.path).empty() || working_.path.size() >= kTextField ||
        std::filesystem::is_directory(path, error)) {
        puprintf(0, 0, kPopupError, "Macro filename is invalid. Please respecify\n");
        return 0;
    }
    if (std::filesystem::exists(path, error) &&
        gui::ShowMessageBox(this, gui::BoxKind::Question, "",
                            "The specified file exists. Do you want to over write it?",
                            gui::BoxAnswer::Yes) != gui::BoxAnswer::Yes)
        return 0;
    bool any = false;
    for (const MacroItem_c& item : working_.items)
        any = any || item.selected == 1;
    if (!any) {
        puprintf(0, 0, kPopupError, "No Objects selected in Macro.  Macro cannot not be saved\n");
        return 0;
    }
    return 1;
}

void MacroDefineDialog::OkPressed() {
    StoreControls();
    if (!Validate())
        return;
    // The order matters: the begin message names the file, the item messages follow in list order,
    // and the last message asks for the writing. The dialog stays open until Saved closes it.
    SndMsg(MacroCmd{.subKind = kMacroBeginDefinition, .name = working_.path});
    for (const MacroItem_c& item : working_.items)
        if (item.selected == 1)
            SndMsg(MacroCmd{.subKind = kMacroAddItem, .name = item.text});
    SndMsg(MacroCmd{.subKind = kMacroWriteDefinition});
}

void MacroDefineDialog::SelectPressed() {
    gui::FileSelectRequest request;
    request.mode = gui::FileSelectRequest::Mode::Save;
    request.caption = "Select Macro Object File";
    request.filter = "Macro List Files (*.mcr)|*.mcr|All Files (*.*)|*.*";
    request.filterIndex = macroFileFilterIndex;
    if (MacroListDialog* list = MacroListWindow())
        request.start = std::filesystem::path(list->ListPath()).parent_path().string();
    std::optional<gui::FileSelection> chosen;
    std::error_code error;
    // Choosing a folder opens the selection again inside that folder; cancelling leaves the path
    // unchanged.
    do {
        chosen = gui::SelectFile(GetMainWindow(), request);
        if (!chosen)
            return;
        request.start = chosen->path;
        request.filterIndex = macroFileFilterIndex = chosen->filterIndex;
    } while (std::filesystem::is_directory(chosen->path, error));
    // "storm" becomes "storm.mcr", while "storm.v2" already has an extension and is kept.
    std::string path = chosen->path;
    if (!std::filesystem::path(path).has_extension())
        path += ".mcr";
    // The file line must be set too, because StoreControls reads the path back from it on OK.
    working_.path = path;
    if (fileLine_)
        gui::SetText(fileLine_, path);
}

MacroDefineDialog* MacroDefineWindow() {
    return theMacroDefine;
}

void MacroDefineMsg(const MacroItemMsg& message) {
    MacroDefineDialog* define = theMacroDefine;
    if (!define)
        return;
    if (message.code == kMacroItemName) {
        define->AddItem(message.name);
    } else if (message.code == kMacroEndOfList) {
        define->ListComplete();
    }
}

// Without a macro list there is nothing to add the entry to, so the reply is dropped.
void MacroSaved() {
    if (theMacroDefine && MacroListWindow())
        theMacroDefine->Saved();
}
