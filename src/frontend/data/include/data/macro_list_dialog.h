#pragma once

// The macro list dialog: the macros of the current list file (*.mcl), five rows at a time, each
// row's check box loading or unloading its macro in the server; Create starts a definition in
// the macro definition dialog, Show and Delete act on a macro chosen by name, Load List and New
// List change the list file.

#include "core/dialog_bases.h"
#include "data/macro_list_file.h"
#include "gui/controls.h"
#include "link/back_messages.h"

#include <array>
#include <memory>
#include <string>

class MacroListDialog : public RscDialog_c {
    Q_OBJECT
public:
    static constexpr int kRows = 5;

    // Loads the layout "MacroListDialog", makes the definition dialog when there is none yet and
    // reads the default list, "macros/default.mcl": the user's (below UserFolder) where it
    // exists, else the root folder's. The list file is the user's: what is saved goes there. The
    // first one made is the process's macro list until it is destroyed.
    MacroListDialog(QWidget* parent, const std::string& archivePath);
    ~MacroListDialog() override;

    // Reads the list file, appending its entries; 1 when the whole file was read.
    int ReadList(const std::string& path);
    // Writes the whole list to the file; 1 on success, else 0 with the reason in `reason` when
    // given.
    int WriteList(const std::string& path, std::string* reason = nullptr);
    // Writes the list to its list file (the user's default list with the folders it needs); a
    // pop-up tells when that cannot be done, and why.
    void SaveList();
    // Appends an entry and shows it.
    void AddEntry(std::unique_ptr<MacroEntry_c> entry);
    // 0 when an entry bears exactly that name, else 1.
    int NameIsUnique(const std::string& name) const;

    // Shows the entries from the scroll bar's position on in the rows.
    void Redisplay();
    // The user checked or unchecked a row: the macro is loaded or unloaded.
    void RowToggled(int row, bool checked);
    void CreatePressed();
    void DeletePressed();
    void ShowPressed();
    void LoadListPressed();
    void NewListPressed();
    void ClosePressed();
    // Index of the entry the user chooses by name; negative when cancelled.
    int SelectMacro();

    const MacroEntries& Entries() const { return entries_; }
    const std::string& ListPath() const { return listPath_; }
    // The text a row shows for the entry (its name, marked when the macro file is missing).
    static std::string RowText(const MacroEntry_c& entry);

protected:
    // The close box does what the Close button does.
    void OnWindowClose() override { ClosePressed(); }

private:
    void FreeEntries();

    std::array<gui::CheckBox*, kRows> rows_{};
    gui::ScrollBar* scrollBar_ = nullptr;
    MacroEntries entries_;
    std::string listPath_;
};

// The process's macro list dialog; null before the first MacroListRaise.
MacroListDialog* MacroListWindow();

void MacroMsg(const MacroItemMsg& message); // back-message 22
void MacroListClose();
void MacroListRaise();
