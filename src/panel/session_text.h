#pragma once
// The stderr line that says how the panel runs in a Wayland session, in the user's language.

#include <QString>

#include "platform/session.h"

namespace vessik {

// "Vessik: Wayland session on KDE: running through XWayland ..."; empty for no line.
QString session_text(const platform::PlatformLine& line);

}  // namespace vessik
