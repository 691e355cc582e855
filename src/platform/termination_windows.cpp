#include "platform/termination.h"

// No signals here: the end of a session reaches the panel through Qt's own handling of the end-session message.
namespace vessik::platform {
void quit_on_termination() {}
}  // namespace vessik::platform
