/*
 * Keeps the user's list of macros, shows it in a fixed set of check boxes under a scroll bar, and
 * tells the server to load or unload a macro when its box is clicked. The entries, the scroll
 * position and the path of the list file are the shared state: the actions change them and
 * Redisplay brings the boxes into line. Adding or deleting an entry writes the list file at once.
 * The dialog also makes the macro definition dialog, and MacroMsg passes the server's macro
 * messages on to it.
 */
#include "data/macro_list_dialog.h"

#include "core/front_end_windows.h"
#include "core/layout_archives.h"
#include "core/main_menu.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "data/macro_define_dialog.h"
#include "gui/file_select.h"
#include "gui/list_select.h"
#include "gui/message_box.h"

#include "platform/user_data_folder.h"
#include "ssclib/debug_log.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

MacroListDialog* theMacroList = nullptr;

constexpr const char* kListFilter = "Macro List Files (*.mcl)|*.mcl|All Files (*.*)|*.*";

// An error such as an unreadable folder counts as no file, since the error_code form answers false
// instead of throwing.
bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The chosen list file, empty when cancelled; a new list may name a file not there yet.
std::string ListFileChoice(QWidget* parent, const std::string& start, bool newList) {
    gui::FileSelectRequest request;
    request.mode =
        newList ? gui::FileSelectRequest::Mode::Save : gui::FileSelectRequest::Mode::Open;
    request.caption = newList ? "New Macro List File" : "Load Macro List File";
    request.filter = kListFilter;
    request.start = start;
    const std::optional<gui::FileSelection> chosen = gui::SelectFile(parent, request);
    return chosen ? chosen->path : std::string();
}

// The default list in the root folder, as an installation may ship it.
std::string SharedListPath() {
    return (std::filesystem::path(RootFolder) / "macros" / "default.mcl").string();
}

// The default list that is written: the user's own, else (no folder of the user's can be named)
// the root's.
std::string DefaultListPath() {
    return UserFolder.empty()
               ? SharedListPath()
               : (std::filesystem::path(UserFolder) / "macros" / "default.mcl").string();
}

} // namespace

MacroListDialog::MacroListDialog(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "MacroListDialog") {
    // Registered before the definition dialog is made; the first list dialog stays the one that
    // MacroListWindow answers.
    if (!theMacroList)
        theMacroList = this;
    if (Loaded()) {
        for (int row = 0; row < kRows; ++row) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%d", "MacroCheckBox", row + 1);
            rows_[row] = Control<gui::CheckBox>(name);
            if (rows_[row])
                connect(rows_[row], &QCheckBox::clicked, this,
                        [this, row](bool checked) { RowToggled(row, checked); });
        }
        scrollBar_ = Control<gui::ScrollBar>("MacroScrollBar");
        if (scrollBar_)
            connect(scrollBar_, &QScrollBar::valueChanged, this, [this] { Redisplay(); });
        const struct {
            const char* name;
            void (MacroListDialog::*action)();
        } buttons[] = {
            {"CreatePushButton", &MacroListDialog::CreatePressed},
            {"DeletePushButton", &MacroListDialog::DeletePressed},
            {"ShowPushButton", &MacroListDialog::ShowPressed},
            {"LoadListPushButton", &MacroListDialog::LoadListPressed},
            {"NewListPushButton", &MacroListDialog::NewListPressed},
            {"ClosePushButton", &MacroListDialog::ClosePressed},
        };
        for (const auto& button : buttons)
            if (auto* control = Control<gui::PushButton>(button.name)) {
                // Copied into the handler because the table of buttons is gone once the
                // constructor returns.
                const auto action = button.action;
                connect(control, &QPushButton::clicked, this,
                        [this, action] { (this->*action)(); });
            }
    }
    // Made here so that CreatePressed, ShowPressed and the server's replies find it through
    // MacroDefineWindow.
    if (!MacroDefineWindow())
        new MacroDefineDialog(parent, archivePath);
    // The user's list where the user has one, else the root's; either way a save goes to the
    // user's.
    listPath_ = DefaultListPath();
    if (const std::string readFrom = platform::UserFileOrShared(listPath_, SharedListPath());
        IsFile(readFrom))
        ReadList(readFrom);
    // Needed even when no list was read: ReadList redraws only if the number of entries changed,
    // and the unused check boxes have to be hidden.
    Redisplay();
}

MacroListDialog::~MacroListDialog() {
    if (theMacroList == this)
        theMacroList = nullptr;
}

int MacroListDialog::ReadList(const std::string& path) {
    const size_t before = entries_.size();
    const int result = ReadMacroList(path, entries_);
    if (entries_.size() != before)
        Redisplay();
    return result;
}

int MacroListDialog::WriteList(const std::string& path, std::string* reason) {
    return WriteMacroList(path, entries_, reason);
}

// A folder is made only for the default list in the user's own folder; a list the user chose is
// written where it is. If making the folder fails, the write is not tried and reason still holds
// that failure for the pop-up.
void MacroListDialog::SaveList() {
    std::string reason;
    // The user's default list is made with its folders the first time it is written.
    const bool placed = listPath_ != DefaultListPath() || UserFolder.empty() ||
                        platform::MakeUserFolder(FolderOf(listPath_), &reason);
    if (placed && WriteList(listPath_, &reason))
        return;
    // The root's list is written only for a user whose own folder no variable names: the user
    // learns how to have one.
    const char* remedy = listPath_ == DefaultListPath() && UserFolder.empty()
                             ? ". Neither XDG_DATA_HOME nor HOME gives an absolute path for the "
                               "user's data folder, where the list would be kept"
                             : "";
    puprintf(0, 0, kPopupError, "Unable to save macro list file %s. %s%s\n", listPath_.c_str(),
             reason.c_str(), remedy);
}

void MacroListDialog::AddEntry(std::unique_ptr<MacroEntry_c> entry) {
    entries_.push_back(std::move(entry));
    Redisplay();
}

// Answers 1 if no entry has this name and 0 otherwise. The comparison is exact, so "Storm" and
// "storm" are different names.
int MacroListDialog::NameIsUnique(const std::string& name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& entry) { return entry->name == name; })
               ? 0
               : 1;
}

std::string MacroListDialog::RowText(const MacroEntry_c& entry) {
    return entry.missing ? entry.name + "  (macro file missing)" : entry.name;
}

// Assigns entries to the check boxes from the scroll position on. If kRows were 10, 23 entries
// would give a range of 0 to 13, and position 13 would show entries 13 to 22. Call it after any
// change to the entries or their flags.
void MacroListDialog::Redisplay() {
    const int count = static_cast<int>(entries_.size());
    const int visible = std::min(count, kRows);
    int pos = 0;
    if (scrollBar_) {
        // A new range can move the value, and valueChanged is connected to this method. The value
        // is read after the range is set, so it fits the present count.
        const QSignalBlocker quiet(scrollBar_);
        scrollBar_->setRange(0, std::max(count - kRows, 0));
        scrollBar_->setSingleStep(1);
        scrollBar_->setPageStep(1);
        pos = scrollBar_->value();
    }
    for (int row = 0; row < kRows; ++row) {
        gui::CheckBox* box = rows_[row];
        if (!box)
            continue;
        if (row < visible && pos + row < count) {
            const MacroEntry_c& entry = *entries_[pos + row];
            box->setText(QString::fromStdString(RowText(entry)));
            // setChecked does not emit clicked, the signal that RowToggled is connected to, so
            // redrawing sends nothing to the server.
            box->setChecked(entry.loaded == 1);
            box->setToolTip(QString::fromStdString(entry.path));
            box->show();
        } else {
            box->hide();
        }
    }
}

// Called for a user's click, when Qt has already changed the box. The row counts from the top
// visible line, so the scroll position is added: row 2 at position 5 is entry 7.
void MacroListDialog::RowToggled(int row, bool checked) {
    const int index = (scrollBar_ ? scrollBar_->value() : 0) + row;
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    MacroEntry_c& entry = *entries_[index];
    if (checked) {
        // A macro file that was missing when the list was read may be back (a disk mounted
        // again); one still missing is not sent to the server.
        if (entry.missing && IsFile(entry.path))
            entry.missing = false;
        if (entry.missing) {
            puprintf(0, 0, kPopupError,
                     "Unable to load macro '%s'. The macro file '%s' does not exist.\n",
                     entry.name.c_str(), entry.path.c_str());
            // Puts the check mark back to the entry's state, because the click has set it although
            // nothing was loaded.
            Redisplay();
            return;
        }
        entry.loaded = 1;
        SndMsg(MacroCmd{.subKind = kMacroLoad, .name = entry.path});
        SndMsg(DialogClosedCmd{Handle()});
    } else {
        entry.loaded = 0;
        SndMsg(MacroCmd{.subKind = kMacroUnload, .name = entry.path});
    }
    // Also takes the missing-file note off the row if the file was found again.
    Redisplay();
}

// Only starts the definition: the dialog appears when the server's end-of-list message arrives.
void MacroListDialog::CreatePressed() {
    MacroDefineDialog* define = MacroDefineWindow();
    if (!define)
        return;
    // Has to come before the request, because it empties the item list that the replies fill.
    define->BeginNew();
    SndMsg(MacroCmd{.subKind = kMacroListItems});
    // Stays set until ListComplete, so selection changes are ignored while the items arrive.
    MacroFilling = 1;
}

// The names are listed in the order of entries_, so the answer serves as an index into it. The
// callers check its range and do nothing for an index outside the list.
int MacroListDialog::SelectMacro() {
    std::vector<std::string> names;
    for (const auto& entry : entries_)
        names.push_back(entry->name);
    return gui::SelectFromList(this, "Select Macro Object", names);
}

void MacroListDialog::DeletePressed() {
    const int index = SelectMacro();
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    // Copied, because the path is still needed for the question, the removal and the messages, and
    // the entry itself is erased below.
    const std::string path = entries_[index]->path;
    // The user sees which file goes before agreeing.
    const std::string question = "This will permanently remove this macro definition.\n" + path +
                                 "\nDo you want to continue?";
    if (gui::ShowMessageBox(this, gui::BoxKind::Question, "", question, gui::BoxAnswer::No) !=
        gui::BoxAnswer::Yes)
        return;
    // Only a macro file is removed from disk: a list file may name any path.
    if (IsMacroFile(path)) {
        std::error_code error;
        if (!std::filesystem::remove(path, error))
            msgprintf(0, 0, "Unable to delete the macro file '%s'. %s\n", path.c_str(),
                      error.message().c_str());
    } else if (IsFile(path)) {
        msgprintf(0, 0, "The file '%s' is not a macro file. It was left on disk.\n", path.c_str());
    }
    // The entry leaves the list whether or not its file was removed; a failed removal is only
    // reported.
    entries_.erase(entries_.begin() + index);
    SaveList();
    Redisplay();
}

// Needs no server request, since the entry already holds the items to show.
void MacroListDialog::ShowPressed() {
    const int index = SelectMacro();
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    if (MacroDefineDialog* define = MacroDefineWindow())
        define->ShowEntry(*entries_[index]);
}

void MacroListDialog::LoadListPressed() {
    const std::string chosen = ListFileChoice(this, listPath_, false);
    if (chosen.empty())
        return;
    listPath_ = chosen;
    if (!IsFile(chosen)) {
        puprintf(0, 0, kPopupError,
                 "Unable to load new macro list file '%s'.  File does not exist\n", chosen.c_str());
        return;
    }
    // Clears the old entries and scroll position before reading, so that the new list starts from
    // its first row.
    FreeEntries();
    ReadList(chosen);
    // An empty list file leaves the count at zero, so ReadList does not redraw; this call hides
    // the rows of the old list.
    Redisplay();
}

// Starts an empty list under a new path without writing a file. The file is written by the next
// SaveList, after an entry is added or deleted, and an existing file is replaced only then.
void MacroListDialog::NewListPressed() {
    std::string path;
    // The selection opens at the current list first; after a folder was chosen it opens there,
    // until a file is named or the user cancels.
    do {
        path = ListFileChoice(this, path.empty() ? listPath_ : path, true);
        if (path.empty())
            return;
    } while (IsFolder(path));
    // Done before the checks below, so that they look at the final name: "storms" is checked as
    // "storms.mcl".
    if (!std::filesystem::path(path).has_extension())
        path += ".mcl";
    // A name without a folder part has an empty parent path and is refused here as well.
    if (!IsFolder(FolderOf(path))) {
        puprintf(0, 0, kPopupError,
                 "Unable to create new macro list file '%s'.  Directory does not exist\n",
                 path.c_str());
        return;
    }
    if (IsFile(path)) {
        char question[1100];
        // snprintf cuts a very long path to fit the buffer; only the question's text is shortened,
        // not the path used.
        std::snprintf(question, sizeof question,
                      "The file '%s' already exists.  Do you want to replace it?", path.c_str());
        if (gui::ShowMessageBox(this, gui::BoxKind::Question, "", question, gui::BoxAnswer::Yes) !=
            gui::BoxAnswer::Yes)
            return;
    }
    listPath_ = path;
    FreeEntries();
    Redisplay();
}

void MacroListDialog::ClosePressed() {
    ssDebugPrintf("Called CloseCB");
    // The menu's check mark shows whether the list is open, so it is cleared along with closing.
    if (MainMenu_c* menu = MainMenu(); menu && menu->HasItem(kItemMacroList))
        menu->SetChecked(kItemMacroList, false);
    MacroListClose();
}

// Empties the list without redrawing: the blocked signal would otherwise call Redisplay, which the
// callers do themselves once the new state is complete.
void MacroListDialog::FreeEntries() {
    entries_.clear();
    if (scrollBar_) {
        const QSignalBlocker quiet(scrollBar_);
        scrollBar_->setValue(0);
    }
}

MacroListDialog* MacroListWindow() {
    return theMacroList;
}

// Makes the dialog on first use, which also reads the default list. Without a resource file for
// the pop-ups no dialog is made and the call does nothing.
void MacroListRaise() {
    if (!theMacroList && GetPopupsRscFile())
        new MacroListDialog(GetMainWindow(), GetPopupsRscFile());
    if (!theMacroList)
        return;
    theMacroList->SetUp(1);
    theMacroList->ShowAndRaise();
    theMacroList->Redisplay();
}

void MacroListClose() {
    if (theMacroList)
        theMacroList->Close();
}

// Takes the server's macro messages: names and the end of the list go to the definition dialog,
// and the written notice completes a save. Other codes are ignored.
void MacroMsg(const MacroItemMsg& message) {
    switch (message.code) {
    case kMacroItemName:
    case kMacroEndOfList:
        MacroDefineMsg(message);
        break;
    case kMacroDefinitionWritten:
        MacroSaved();
        break;
    default:
        break;
    }
}
