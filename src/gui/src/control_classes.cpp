/*
 * Keeps a table from class name to factory function, so that a control can be made from the name
 * alone.
 */
#include "gui/control_classes.h"

#include <map>

namespace gui {

namespace {
// Built on the first call, so registrations made while other statics are being set up find it
// ready.
std::map<std::string, ControlFactory>& Registry() {
    static std::map<std::string, ControlFactory> registry;
    return registry;
}
} // namespace

void RegisterControlClass(const std::string& className, ControlFactory factory) {
    // A second registration under the same name replaces the first.
    Registry()[className] = std::move(factory);
}

QWidget* MakeRegisteredControl(const std::string& className, QWidget* parent) {
    auto found = Registry().find(className);
    if (found == Registry().end() || !found->second)
        return nullptr;
    return found->second(parent);
}

bool IsControlClassRegistered(const std::string& className) {
    return Registry().count(className) != 0;
}

} // namespace gui
