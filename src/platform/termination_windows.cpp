#include "platform/termination.h"

// No signals here: the end of a session reaches the panel through Qt's own handling of the
// end-session message, which emits aboutToQuit (where the panel lets go of its one-panel lock)
// before Windows ends the process.
namespace vessik::platform {
void quit_on_termination() {}
}  // namespace vessik::platform
