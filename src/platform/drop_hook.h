#pragma once
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vessik::platform {

// One drop's items: full native paths as GBK bytes, in the order dropped.
using DropPayload = std::vector<std::string>;

// Throws the reason a path (UTF-8, native separators) cannot be added.
using PathCheck = std::function<void(const std::string& path)>;

// Makes window accept drops of local files and calls callback once per drop,
// inside the failure boundary; a paste (Ctrl+V, Shift+Insert) of files on the
// clipboard is taken as a drop of the same files. A drag is refused as it enters, with its reason
// reported, when an item names no local file as it is or fails check.
// Throws Failure drop_hook_no_callback if it cannot be installed.
void install_drop_hook(QWidget& window, PathCheck check, std::function<void(const DropPayload&)> callback);

// True while the callback runs for a paste rather than a drop: a paste comes from the
// keyboard, where the user may not see the lines it adds.
bool pasting();

}  // namespace vessik::platform
