#pragma once

// The registry of own control classes: a layout that names a registered class
// gets a control made by its factory.

#include <functional>
#include <string>

class QWidget;

namespace gui {

using ControlFactory = std::function<QWidget*(QWidget* parent)>;

// Registers (or replaces) the factory of a class name.
void RegisterControlClass(const std::string& className, ControlFactory factory);
// Makes a control of a registered class; null when the name is not registered.
QWidget* MakeRegisteredControl(const std::string& className, QWidget* parent);
bool IsControlClassRegistered(const std::string& className);

} // namespace gui
