#pragma once
// The changes the lines and drops ask for, made in the one place that knows the
// list: it answers the lines' LineList (line_actions.h).

#include <string>

#include "platform/drop_hook.h"

namespace vessik {

// Makes this the list the lines are on (see set_line_list), once.
void install_line_list();

// The drop callback: the GBK paths are added to the list in one rewrite, then
// shown. A drop that cannot be saved shows nothing.
void dragged_files(const platform::DropPayload& payload);

// Throws the reason a dropped path (UTF-8) cannot be added now.
void check_addable(const std::string& path);

}  // namespace vessik
