#pragma once
// What assistive technology learns of the lines and the window through Qt's accessibility.

#include <QString>
#include <cstddef>

namespace vessik {

// The most lines screen readers are shown as a list; a longer one is a group of lines.
inline constexpr size_t kListedLines = 1000;

// Installs, once, the accessibility of the panel's parts: the panel as a window
// holding a list of all its lines, each line an item with open and remove
// actions, the notice as a notification. Before any is asked for.
void install_accessibility();

// The name of the remove action, beside QAccessibleActionInterface::pressAction().
QString remove_action();

}  // namespace vessik
