#pragma once
// One panel per working directory: a second start there brings the running
// panel to the front instead of stacking another on top of it.

class QWidget;

namespace vessik {

// Whether this process is to be the panel of the working directory. When a panel
// already runs there, it is asked to come to the front and false is returned.
// Needs the application object.
bool first_panel_here();

// From now on later starts in this directory bring window to the front.
void serve_later_starts(QWidget& window);

}  // namespace vessik
