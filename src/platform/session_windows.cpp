#include "platform/session.h"

// Windows has neither X nor Wayland: Qt's own windows platform, nothing to say.

namespace vessik::platform {

bool x_server_reachable(const std::string&) { return false; }

PlatformChoice this_session() { return {}; }

void quiet_broken_pipes() {}
void restore_broken_pipes() {}

}  // namespace vessik::platform
