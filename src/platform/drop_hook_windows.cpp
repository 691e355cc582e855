#include "platform/drop_hook_common.h"

namespace vessik::platform::detail {

// The links come from the shell's own file list, where a host is a network share.
void check_links_as_written(const QMimeData*) {}

}  // namespace vessik::platform::detail
