#pragma once

// The main window's menu: every item bound by its numeric id, the check marks
// that other code reads and sets, the remembered start folders of the file
// dialogs, and the windows the menu shows and hides.

#include "gui/menu_bar.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMainWindow;
class QWidget;

// The ids of the menus and their items, as the menu layout "quorMENU" of the main archive gives
// them (data/layouts/main/quorMENU.menu).
enum MainMenuItem {
    kMenuFile = 1,
    kItemLoadDataFile = 2,
    kItemLoadConfiguration = 3,
    kItemLoadTransforms = 4,
    kItemSaveTransforms = 5,
    kItemQuit = 6,
    kItemAbout = 7,
    kItemPrinterSetup = 8,
    kItemPrint = 9,
    kItemImport = 10, // disabled: nothing to import
    kItemSaveConfiguration = 11,
    kItemExport = 12, // disabled: nothing to export
    kMenuOptions = 20,
    kItemAnimationSpeed = 21,
    kItemSignificantDigits = 22,
    kItemBounds = 23,
    kItemModelSync = 24,
    kItemScaling = 25,
    kItemSwapColors = 26,
    kItemVerticalStretch = 27,
    kItemLineWidth = 28,
    kItemSettings = 29,
    kMenuUtilities = 40,
    kItemReservedColors = 41,
    kItemDerivedVariables = 42,
    kMenuWindow = 60,
    kItemControlPanel = 61,
    kItemDataTree = 62,
    kItemToolPalette = 63,
    kItemOperators = 64,
    kItemMessages = 65,
    kItemMacroList = 66,
};

// The file dialogs' filters.
inline constexpr const char* kConfigFilter = "Config Files (*.cfg)|*.cfg|All Files(*.*)|*.*";
inline constexpr const char* kTransformsFilter =
    "Transforms Files (*.tfm)|*.tfm|All Files(*.*)|*.*";

class MainMenu_c;

// An item of the main menu that a unit owns: the unit binds it when the program installs it, and
// each menu binds it as it loads, with its check mark at start when one is given. The menu the
// item was chosen from is handed to the action. The core binds its own items (the files, Quit,
// About, the display switches, the messages window, the control panel and the data tree it
// keeps); an id of those is not taken from a unit.
using MenuItemAction = std::function<void(MainMenu_c& menu)>;
void BindMenuItem(int id, MenuItemAction action, std::optional<bool> checkedAtStart = std::nullopt);

class MainMenu_c {
public:
    // Loads the menu "quorMENU" from the main archive onto the window, binds its items (the
    // core's own and those the units bound), and makes the start-up notice.
    MainMenu_c(QMainWindow* window, const std::string& mainArchive);
    ~MainMenu_c();
    MainMenu_c(const MainMenu_c&) = delete;
    MainMenu_c& operator=(const MainMenu_c&) = delete;

    // Null when the archive or the menu could not be had.
    gui::MenuBar* Bar() const { return bar_.get(); }
    bool HasItem(int id) const { return bar_ && bar_->HasItem(id); }
    bool IsChecked(int id) const { return bar_ && bar_->IsChecked(id); }
    void SetChecked(int id, bool checked);
    // Runs an item's command as a click would.
    void Select(int id);
    // The graphics server has ended: every item that would talk to it is disabled; Quit, About
    // and the items that show and hide the windows stay.
    void DisableServerItems();
    // The ids of the items the layout has and nothing binds (each also a line in the debug log).
    const std::vector<int>& UnboundItems() const { return unbound_; }

    // The window the menu is on: the parent of the dialogs its items open.
    QMainWindow* Window() const { return window_; }
    // A Window item: shows the window and checks the item, or hides it and clears the check; a
    // window the user minimised comes back and keeps the check.
    void ToggleWindow(int id, QWidget* window);

    // The remembered start folders: configurations and transforms (input side), and the two on
    // the output side (the second goes to the derived-variable dialog).
    const std::string& ConfigPath() const { return configPath_; }
    const std::string& TransformsPath() const { return transformsPath_; }
    const std::string& OutputPath() const { return outputPath_; }
    const std::string& DerivedPath() const { return derivedPath_; }

private:
    void Bind();
    void LoadConfiguration();
    void LoadTransforms();
    void SaveTransforms();
    void SaveConfiguration();
    void Quit();

    QMainWindow* window_ = nullptr;
    std::string mainArchive_;
    std::unique_ptr<gui::MenuBar> bar_;
    std::string configPath_;
    std::string transformsPath_;
    std::string outputPath_;
    std::string derivedPath_;
    std::vector<int> unbound_;
};

// The one menu of the program (null before start-up made it).
MainMenu_c* MainMenu();
void SetMainMenu(MainMenu_c* menu);

// The Window item's mark follows the window from now on: checked when the window is shown,
// cleared when it is hidden (its own close box, a Close button, the program), kept while it is
// minimised. The window keeps what follows it; the menu need not exist yet. Once per window and
// item.
void FollowWindowWithMenuItem(int id, QWidget* window);

// With a server, Quit waits between its quit command and the end of the program: as many
// milliseconds as QUOR3D_CHILD_PROCESS_DELAY says (without its sign), 1 when unset, none for 0.
// The observer is shown each wait as it begins (tests see through it what was waited for); an
// empty function removes it.
using QuitWaitObserver = std::function<void(std::chrono::milliseconds wait)>;
void SetQuitWaitObserver(QuitWaitObserver observer);

// A save dialog's path with the extension added when the name has none.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);
