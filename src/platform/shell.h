#pragma once
#include <QString>

namespace vessik::platform {

// Hands path alone to the desktop shell's default action and returns without
// waiting for what it starts. Throws Failure open_missing or open_refused when it cannot be opened.
void shell_open(const QString& path);

}  // namespace vessik::platform
