#pragma once
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vessik::platform {

// One drop's items: full native paths as GBK bytes, in the order dropped.
using DropPayload = std::vector<std::string>;

// Makes window accept drops of local files and calls callback once per drop,
// inside the failure boundary. Throws std::runtime_error if it cannot be installed.
void install_drop_hook(QWidget& window, std::function<void(const DropPayload&)> callback);

}  // namespace vessik::platform
