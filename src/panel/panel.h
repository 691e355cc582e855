#pragma once
// The panel: the program's one window, with its icon, and the list it shows.
// The headers below name the rest of what the panel's users call.

#include <memory>

#include "panel/changes.h"
#include "panel/follow.h"
#include "panel/line_actions.h"
#include "panel/line_name.h"
#include "panel/shown.h"

class QWidget;

namespace vessik {

// Creates the window with its built-in settings (title, icon from 1.ico,
// opacity, always on top, size and place). It is the program-wide panel until
// destroyed. Throws std::runtime_error when the icon cannot be loaded.
std::unique_ptr<QWidget> make_panel();

// One line per saved entry, in list order. Only the lines that can be in sight
// get a label; the paths of the rest are kept until they come into sight.
void Readxml();

}  // namespace vessik
