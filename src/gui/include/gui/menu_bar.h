#pragma once

// A menu bar loaded from a layout archive whose items carry numeric ids: the
// pull-down headers and the items under them. Handlers, check marks and
// enabling are reached by id.

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QMenuBar;

namespace gui {

class LayoutArchive;

class MenuBar {
public:
    // Loads the named menu from the archive and puts it on the window. Loaded tells whether it
    // was found.
    MenuBar(const LayoutArchive& archive, const std::string& name, QMainWindow* window);
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    bool Loaded() const { return bar_ != nullptr; }
    // Every item id, headers included, in menu order (0 for items that carry none).
    std::vector<int> ItemIds() const;
    bool HasItem(int id) const;

    void Bind(int id, std::function<void()> handler);
    void SetChecked(int id, bool checked);
    bool IsChecked(int id) const;
    void SetEnabled(int id, bool enabled);
    bool IsEnabled(int id) const;
    // Runs the item's handler as a click would.
    void Trigger(int id);

    QMenuBar* Bar() const { return bar_; }

private:
    QAction* Item(int id) const;

    QMenuBar* bar_ = nullptr;
    QMainWindow* window_ = nullptr;
    std::vector<std::pair<int, QAction*>> items_;
    std::map<int, std::function<void()>> handlers_;
};

} // namespace gui
