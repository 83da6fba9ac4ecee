/*
 * Builds the main menu from a layout archive and carries out its items. The constructor loads the
 * bar and binds handlers by item id, taking ids it does not know from the table the units filled,
 * so units must bind before the menu is built. Toggle items keep their state in the check mark: a
 * handler reads it, sends a command or shows or hides a window, then writes it back. Window
 * followers write the same marks from show and hide events, reaching the menu through a global
 * pointer. File items remember the chosen folder and pass the path on.
 */
#include "core/main_menu.h"

#include "core/about_dialogs.h"
#include "core/exit_codes.h"
#include "core/front_end_signals.h"
#include "core/front_end_start.h"
#include "core/front_end_windows.h"
#include "core/layout_archives.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "core/startup_config.h"

#include "gui/file_select.h"
#include "gui/layout_archive.h"
#include "gui/message_box.h"
#include "ssclib/debug_log.h"

#include <QEvent>
#include <QMainWindow>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>

namespace {

MainMenu_c* theMenu = nullptr;
QuitWaitObserver quitWaitObserver;

struct UnitMenuItem {
    MenuItemAction action;
    // None leaves the item's mark as the loaded bar has it.
    std::optional<bool> checkedAtStart;
};
// The items the units bound, by id.
std::map<int, UnitMenuItem>& UnitMenuItems() {
    // Built on the first call, so a unit can bind an item even while other static objects are
    // still being set up.
    static std::map<int, UnitMenuItem> items;
    return items;
}

constexpr const char* kMenuName = "quorMENU";

bool IsFolder(const std::string& path) {
    std::error_code error;
    // The error-code form does not throw; a path that is missing or cannot be examined counts as
    // no folder.
    return std::filesystem::is_directory(path, error);
}

// A remembered start folder follows the file last chosen.
void Remember(std::string& remembered, const std::string& chosen) {
    // A bare file name has an empty parent path, and the remembered folder then stays as it was.
    const std::string folder = std::filesystem::path(chosen).parent_path().string();
    if (!folder.empty())
        remembered = folder;
}

// Save dialogs are shown again while the chosen path is a folder; none when cancelled.
std::optional<std::string> ChooseSavePath(QWidget* parent, const char* caption, const char* filter,
                                          const std::string& start, const char* extension) {
    gui::FileSelectRequest request;
    request.mode = gui::FileSelectRequest::Mode::Save;
    request.caption = caption;
    request.filter = filter;
    request.start = start;
    for (;;) {
        std::optional<gui::FileSelection> chosen = gui::SelectFile(parent, request);
        if (!chosen || chosen->path.empty())
            return std::nullopt;
        if (IsFolder(chosen->path)) {
            // The dialog opens again inside the chosen folder, with the filter the user had
            // picked.
            request.start = chosen->path;
            request.filterIndex = chosen->filterIndex;
            continue;
        }
        return WithDefaultExtension(chosen->path, extension);
    }
}

// Sets a Window item's mark as its window is shown and hidden by the program or the user. The
// window system's own hiding and showing (a minimise and its undoing) keeps the mark.
class WindowMarkFollower : public QObject {
public:
    // The window owns the follower, so both go together. The object name carries the id, which is
    // how FollowWindowWithMenuItem finds a follower already in place.
    WindowMarkFollower(int id, QWidget* window) : QObject(window), id_(id) {
        setObjectName(NameFor(id));
        window->installEventFilter(this);
    }
    static QString NameFor(int id) { return QStringLiteral("WindowMarkFollower%1").arg(id); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The menu is looked up at each event because it can be gone while the window still lives.
        if ((type == QEvent::Show || type == QEvent::Hide) && !event->spontaneous())
            if (MainMenu_c* menu = MainMenu(); menu && menu->HasItem(id_))
                menu->SetChecked(id_, type == QEvent::Show);
        // The follower only watches: answering false lets the window handle the event as usual.
        return false;
    }

private:
    int id_;
};

} // namespace

void FollowWindowWithMenuItem(int id, QWidget* window) {
    // A second call for the same id and window does nothing, so the mark is not set twice per
    // event.
    if (!window ||
        window->findChild<QObject*>(WindowMarkFollower::NameFor(id), Qt::FindDirectChildrenOnly))
        return;
    new WindowMarkFollower(id, window);
}

void BindMenuItem(int id, MenuItemAction action, std::optional<bool> checkedAtStart) {
    // A later binding of the same id replaces the earlier one. Bind copies the action into its
    // handler, so a change made after the menu is built does not reach that menu.
    UnitMenuItems()[id] = {std::move(action), checkedAtStart};
}

MainMenu_c* MainMenu() {
    return theMenu;
}

void SetMainMenu(MainMenu_c* menu) {
    // The pointer is only borrowed; the menu's destructor clears it.
    theMenu = menu;
}

void SetQuitWaitObserver(QuitWaitObserver observer) {
    quitWaitObserver = std::move(observer);
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
    // Whatever follows the last dot of the file name counts as an extension: "run" with "tfm"
    // becomes "run.tfm", while "run.v2" stays as it is.
    if (std::filesystem::path(path).has_extension())
        return path;
    return path + "." + extension;
}

MainMenu_c::MainMenu_c(QMainWindow* window, const std::string& mainArchive)
    : window_(window), mainArchive_(mainArchive) {
    gui::LayoutArchive archive(mainArchive);
    if (!archive.IsOpen()) {
        ssDebugPrintf("Unable to Open Resourse File '%s'", mainArchive.c_str());
    } else {
        auto bar = std::make_unique<gui::MenuBar>(archive, kMenuName, window);
        if (!bar->Loaded()) {
            ssDebugPrintf("Error Reading the resourse file '%s'. Unable to get Object '%s'\n",
                          mainArchive.c_str(), kMenuName);
            return;
        }
        // The bar is kept only once it has loaded, so a non-null bar_ means a usable menu. It must
        // be in place before Bind, which dereferences it.
        bar_ = std::move(bar);
        Bind();
    }

    // The file dialogs open where the user's files are: the input folder for what is read and
    // written back, the output folder for what is made. The programs' own "data" folders hold
    // layouts and fonts, never a user's files.
    configPath_ = InputFolder;
    transformsPath_ = InputFolder;
    outputPath_ = OutputFolder;
    derivedPath_ = OutputFolder;

    // The getter answers null before the archives are set, and a std::string must not be made from
    // null.
    const char* popups = GetPopupsRscFile();
    CreateStartupNotice(window, popups ? popups : "");
}

MainMenu_c::~MainMenu_c() {
    // Another menu may have been made the main one since; its pointer is left alone.
    if (theMenu == this)
        theMenu = nullptr;
}

void MainMenu_c::SetChecked(int id, bool checked) {
    if (bar_)
        bar_->SetChecked(id, checked);
}

void MainMenu_c::Select(int id) {
    if (bar_)
        bar_->Trigger(id);
}

void MainMenu_c::DisableServerItems() {
    if (!bar_)
        return;
    // The list names what stays usable; every other id is disabled, including the items units
    // bound. A new item that works without the server has to be added here.
    for (int id : bar_->ItemIds())
        switch (id) {
        case 0:
        case kMenuFile:
        case kMenuOptions:
        case kMenuUtilities:
        case kMenuWindow:
        case kItemAbout:
        case kItemQuit:
        case kItemControlPanel:
        case kItemDataTree:
        case kItemToolPalette:
        case kItemOperators:
        case kItemMessages:
            break;
        default:
            bar_->SetEnabled(id, false);
            break;
        }
}

void MainMenu_c::Bind() {
    gui::MenuBar& bar = *bar_;
    // Copied into a string because the About handler runs long after this method has returned.
    const std::string popups = GetPopupsRscFile() ? GetPopupsRscFile() : "";
    auto bind = [&bar](int id, std::function<void()> handler) { bar.Bind(id, std::move(handler)); };
    for (int id : bar.ItemIds()) {
        switch (id) {
        // Entries with id 0 get no handler and are not reported as bad.
        case 0:
            break;
        case kMenuFile:
            ssDebugPrintf("Found File Id ");
            break;
        case kMenuOptions:
            ssDebugPrintf("Found OPTIONS Id ");
            break;
        case kMenuUtilities:
            ssDebugPrintf("Found Utilities Id ");
            break;
        case kMenuWindow:
            ssDebugPrintf("Found Window Id ");
            break;
        case kItemLoadDataFile:
            // The window is looked up at the click, not now, since it may not exist while the menu
            // is being built.
            bind(id, [] {
                if (DataTreeWindow* tree = DataTree())
                    tree->LoadFileDialog();
            });
            break;
        case kItemLoadConfiguration:
            bind(id, [this] { LoadConfiguration(); });
            break;
        case kItemLoadTransforms:
            bind(id, [this] { LoadTransforms(); });
            break;
        case kItemSaveTransforms:
            bind(id, [this] { SaveTransforms(); });
            break;
        case kItemQuit:
            bind(id, [this] { Quit(); });
            break;
        case kItemAbout:
            bind(id, [this, popups] { ShowAboutDialog(window_, popups); });
            break;
        case kItemImport:
        case kItemExport:
            bar.SetEnabled(id, false);
            break;
        case kItemSaveConfiguration:
            bind(id, [this] { SaveConfiguration(); });
            break;
        case kItemBounds:
            // The handler takes the mark for the current state, so the starting mark decides what
            // the first click sends: here it switches the boxes off, clears the mark and asks for
            // a redraw.
            bar.SetChecked(id, true);
            bind(id, [this] {
                const bool on = IsChecked(kItemBounds);
                SndDisplaySwitch(kSwitchBoundsBoxes, !on);
                SetChecked(kItemBounds, !on);
                SndMsg(RedrawCmd{});
            });
            break;
        case kItemModelSync:
            bind(id, [this] {
                const bool on = IsChecked(kItemModelSync);
                // The value sent and the new mark agree: from unmarked, 1 is sent and the mark is
                // set.
                SndMsg(ModelSyncCmd{on ? 0 : 1});
                SetChecked(kItemModelSync, !on);
            });
            break;
        case kItemScaling:
            // The check mark shows the opposite of the value sent.
            bind(id, [this] {
                const bool on = IsChecked(kItemScaling);
                SndMsg(ObjectScalingCmd{on ? 1 : 0});
                SetChecked(kItemScaling, !on);
                SndMsg(RedrawCmd{});
            });
            break;
        case kItemSwapColors:
            bind(id, [this] {
                SetChecked(kItemSwapColors, !IsChecked(kItemSwapColors));
                SndMsg(SwapColorsCmd{});
            });
            break;
        case kItemControlPanel:
            bar.SetChecked(id, true);
            bind(id, [this] {
                ControlPanelWindow* panel = ControlPanel();
                ToggleWindow(kItemControlPanel, panel ? panel->Window() : nullptr);
            });
            break;
        case kItemDataTree:
            bar.SetChecked(id, true);
            bind(id, [this] {
                DataTreeWindow* tree = DataTree();
                ToggleWindow(kItemDataTree, tree ? tree->Window() : nullptr);
            });
            break;
        case kItemMessages:
            bar.SetChecked(id, false);
            bind(id, [this] { ToggleWindow(kItemMessages, MessagesWindow()); });
            break;
        default:
            // Ids with no case above belong to the units. One that no unit has bound is logged and
            // collected in unbound_.
            if (const auto found = UnitMenuItems().find(id); found != UnitMenuItems().end()) {
                const UnitMenuItem& item = found->second;
                if (item.checkedAtStart)
                    bar.SetChecked(id, *item.checkedAtStart);
                bind(id, [this, action = item.action] { action(*this); });
            } else {
                ssDebugPrintf("Bad Menu Id %d", id);
                unbound_.push_back(id);
            }
            break;
        }
    }
}

// Flips a window and its mark together, with the mark, not the window's visibility, deciding the
// direction.
void MainMenu_c::ToggleWindow(int id, QWidget* window) {
    const bool on = IsChecked(id);
    // A window the user minimised comes back: with no task bar this is the way to it.
    const bool minimised = window && window->isVisible() && window->isMinimized();
    if (on && minimised) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
        return;
    }
    // The mark flips even when there is no window. A follower on the window writes the same value
    // again when it is hidden or shown below.
    SetChecked(id, !on);
    if (!window)
        return;
    if (on) {
        window->hide();
    } else {
        // A window hidden while minimised keeps that state, so it is cleared before showing.
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void MainMenu_c::LoadConfiguration() {
    gui::FileSelectRequest request;
    request.caption = "Load Configuration File";
    request.filter = kConfigFilter;
    request.start = configPath_;
    std::optional<gui::FileSelection> chosen = gui::SelectFile(window_, request);
    if (!chosen || chosen->path.empty())
        return;
    // Remembered before the question, so the next dialog starts in this folder even if the user
    // answers No.
    Remember(configPath_, chosen->path);
    if (gui::ShowMessageBox(window_, gui::BoxKind::Question, ProgramName,
                            "Loading a new configuration will unload all current data.  Do you "
                            "want to continue?") != gui::BoxAnswer::Yes)
        return;
    LoadConfigFile(chosen->path);
}

void MainMenu_c::LoadTransforms() {
    gui::FileSelectRequest request;
    request.caption = "Load Transforms File";
    request.filter = kTransformsFilter;
    request.start = transformsPath_;
    std::optional<gui::FileSelection> chosen = gui::SelectFile(window_, request);
    if (!chosen || chosen->path.empty())
        return;
    Remember(transformsPath_, chosen->path);
    // The front end does not read the file itself; the server gets its path.
    SndMsg(LoadFileCmd{.kind = kFileTransform, .path = chosen->path, .fileId = 0});
}

void MainMenu_c::SaveTransforms() {
    std::optional<std::string> chosen =
        ChooseSavePath(window_, "Save Transforms File", kTransformsFilter, transformsPath_, "tfm");
    if (!chosen)
        return;
    Remember(transformsPath_, *chosen);
    SndMsg(SaveFileCmd{.kind = kFileTransform, .path = *chosen, .fileId = 0});
}

void MainMenu_c::SaveConfiguration() {
    std::optional<std::string> chosen =
        ChooseSavePath(window_, "Save Configuration File", kConfigFilter, configPath_, "cfg");
    if (!chosen)
        return;
    Remember(configPath_, *chosen);
    // The path already has its extension here, so choosing "run" asks about an existing "run.cfg".
    // If the look-up fails, the file counts as absent and no question is asked.
    std::error_code error;
    if (std::filesystem::exists(*chosen, error) &&
        gui::ShowMessageBox(window_, gui::BoxKind::Question, ProgramName,
                            "The selected file exists. Do you want to over write it?") !=
            gui::BoxAnswer::Yes)
        return;
    SndMsg(SaveFileCmd{.kind = kFileConfiguration, .path = *chosen, .fileId = 0});
}

// Runs only after a Yes, in a fixed order: the quit command goes to the server, the receivers of
// the quit signal are called, the server gets a short wait, and the program ends.
void MainMenu_c::Quit() {
    if (gui::ShowMessageBox(window_, gui::BoxKind::Question, "Quitting " + ProgramName,
                            "Are you ready to quit " + ProgramName + "?") != gui::BoxAnswer::Yes)
        return;
    SndMsg(QuitCmd{});
    // The first call fetches the signal and the second fires it; its receivers run before the
    // wait.
    QuitChosen()();
    if (!NoServerMode()) {
        // The wait is 1 ms unless the environment variable gives another number. The sign is
        // dropped, so "-250" waits 250 ms, while "0" or text that is no number skips the wait.
        int delay = 1;
        if (const char* value = std::getenv("QUOR3D_CHILD_PROCESS_DELAY"))
            delay = std::abs(std::atoi(value));
        if (delay != 0) {
            // Told before the sleep, which blocks the calling thread for the whole delay.
            if (quitWaitObserver)
                quitWaitObserver(std::chrono::milliseconds(delay));
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
    }
    EndProgram(kExitMenuQuit);
}
