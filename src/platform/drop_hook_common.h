#pragma once
// The drop hook's one check that differs by system; each system's file supplies it.

class QMimeData;

namespace vessik::platform::detail {

// Throws when a link in the drag, as the file manager wrote it, would be saved
// as a path that names nothing (another computer, a "%" that escapes nothing).
void check_links_as_written(const QMimeData* mime);

}  // namespace vessik::platform::detail
