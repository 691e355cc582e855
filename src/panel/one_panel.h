#pragma once
// One panel per working directory: a second start there brings the running
// panel to the front instead of stacking another on top of it.

class QString;
class QWidget;

namespace vessik {

// Whether this process is to be the panel of the working directory. When a panel
// already runs there, it is asked to come to the front and false is returned.
// The lock and the server live in the user's private place, never in a folder
// another user could plant them in. Needs the application object.
bool first_panel_here();

// A start that fails lets go of the directory before it says why: its message box
// may stay up for hours, and the next start is to be the panel.
void leave_this_folder();

// From now on later starts in this directory bring window to the front. A
// client gets one line ("front") of a few bytes, sent within seconds, or is cut off.
void serve_later_starts(QWidget& window);

// The QLocalServer name later starts look for; empty where there is no private place.
QString later_starts_server();

}  // namespace vessik
