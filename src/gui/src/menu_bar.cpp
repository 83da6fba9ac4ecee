/*
 * Gives access to the items of a loaded menu bar by the numeric ids their layout assigns. The
 * constructor collects the headers and the items of their menus in items_ and connects those with
 * an id. A click looks its handler up in handlers_ at that moment, so Bind may be called, or
 * called again, at any time after construction.
 */
#include "gui/menu_bar.h"

#include "gui/layout_archive.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace gui {

namespace {
// The numeric id a layout gives an item or a pull-down menu; 0 when it gives none.
int IdOf(const QObject* object) {
    const QVariant id = object->property("menuId");
    return id.isValid() ? id.toInt() : 0;
}
} // namespace

MenuBar::MenuBar(const LayoutArchive& archive, const std::string& name, QMainWindow* window)
    : window_(window) {
    bar_ = archive.LoadMenu(name, window);
    if (!bar_)
        return;
    if (window)
        window->setMenuBar(bar_);
    for (QAction* header : bar_->actions()) {
        QMenu* menu = header->menu();
        // A header that opens a menu goes by the id of that menu; one without a menu is an item
        // itself and has its own.
        items_.emplace_back(menu ? IdOf(menu) : IdOf(header), header);
        if (!menu)
            continue;
        // One level deep: an item that opens a further menu is collected, but the items inside
        // that menu are not.
        for (QAction* item : menu->actions()) {
            if (item->isSeparator())
                continue;
            items_.emplace_back(IdOf(item), item);
        }
    }
    for (auto& [id, action] : items_) {
        if (id == 0)
            continue;
        // Plain copies for the lambda, because structured bindings cannot be captured before
        // C++20.
        const int itemId = id;
        QAction* item = action;
        // The bar is the context object, so the connection ends when the bar is destroyed.
        QObject::connect(action, &QAction::triggered, bar_, [this, itemId, item](bool checked) {
            // Check marks change only through the handlers: undo the flip a click made.
            if (item->isCheckable())
                item->setChecked(!checked);
            if (auto found = handlers_.find(itemId); found != handlers_.end() && found->second)
                found->second();
        });
    }
}

MenuBar::~MenuBar() {
    // The bar belongs to the window; it is taken off when the menu object goes first.
    if (bar_ && window_ && window_->menuBar() == bar_) {
        window_->setMenuBar(nullptr);
    }
}

// In menu order, headers before their items, with a 0 for each one that has no id.
std::vector<int> MenuBar::ItemIds() const {
    std::vector<int> ids;
    for (const auto& item : items_)
        ids.push_back(item.first);
    return ids;
}

// 0 means "no id" and so matches nothing; when an id occurs twice the first item in menu order is
// taken.
QAction* MenuBar::Item(int id) const {
    if (id == 0)
        return nullptr;
    for (const auto& [itemId, action] : items_)
        if (itemId == id)
            return action;
    return nullptr;
}

bool MenuBar::HasItem(int id) const {
    return Item(id) != nullptr;
}

void MenuBar::Bind(int id, std::function<void()> handler) {
    // Replaces an earlier handler; the id need not belong to an item, since Trigger looks only at
    // the handlers.
    handlers_[id] = std::move(handler);
}

void MenuBar::SetChecked(int id, bool checked) {
    if (QAction* action = Item(id)) {
        // Qt ignores a check mark on an action that is not checkable. Setting it does not emit
        // triggered, so no handler runs.
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

bool MenuBar::IsChecked(int id) const {
    const QAction* action = Item(id);
    return action && action->isChecked();
}

void MenuBar::SetEnabled(int id, bool enabled) {
    if (QAction* action = Item(id))
        action->setEnabled(enabled);
}

bool MenuBar::IsEnabled(int id) const {
    const QAction* action = Item(id);
    return action && action->isEnabled();
}

// Calls the handler directly: a disabled item does not stop it, and an id without a handler does
// nothing.
void MenuBar::Trigger(int id) {
    if (auto found = handlers_.find(id); found != handlers_.end() && found->second)
        found->second();
}

} // namespace gui
