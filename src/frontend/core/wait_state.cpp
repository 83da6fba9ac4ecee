/*
 * Begins and ends waits for the server and disables windows that are of no use without it. EndWait
 * shows pending configuration errors first, then ends the wait and enables the control panel.
 * DisableServerControls reaches the menu, the panel, the data tree and the main window's other
 * child windows, while DisableControls touches the panel alone.
 */
#include "core/wait_state.h"

#include "core/about_dialogs.h"
#include "core/dialog_bases.h"
#include "core/front_end_windows.h"
#include "core/main_menu.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "core/startup_config.h"

#include "gui/application.h"

#include <QWidget>

#include <algorithm>
#include <iterator>

void BeginWait() {
    if (NoServerMode())
        return;
    gui::Application::BeginWait();
}

void EndWait() {
    if (TakeConfigErrorsToShow())
        ShowConfigErrors();
    gui::Application::EndWait();
    // Once the server is lost the panel stays disabled, as DisableServerControls left it.
    if (ServerLost())
        return;
    if (ControlPanelWindow* panel = ControlPanel())
        if (QWidget* window = panel->Window())
            window->setEnabled(true);
}

void DisableServerControls() {
    // Waits may be nested, so they are ended until none is left.
    while (gui::Application::Waiting())
        gui::Application::EndWait();
    if (MainMenu_c* menu = MainMenu())
        menu->DisableServerItems();
    if (ControlPanelWindow* panel = ControlPanel()) {
        // Nothing is drawn any more: the panel says so in place of the time or the last status.
        panel->ShowStatus(kServerEndedStatus);
        if (QWidget* window = panel->Window())
            window->setEnabled(false);
    }
    if (DataTreeWindow* tree = DataTree())
        if (QWidget* window = tree->Window())
            window->setEnabled(false);
    QWidget* main = GetMainWindow();
    if (!main)
        return;
    // These windows stay usable. One that does not exist is a null entry, which matches no child.
    const QWidget* keep[] = {MessagesWindow(), AboutDialog(), StartupNotice()};
    for (QWidget* child : main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() &&
            std::find(std::begin(keep), std::end(keep), child) == std::end(keep))
            child->setEnabled(false);
}

void DisableControls() {
    if (NoServerMode())
        return;
    if (ControlPanelWindow* panel = ControlPanel())
        if (QWidget* window = panel->Window())
            window->setEnabled(false);
}
