#include "panel/line_name.h"

namespace vessik {

QString display_name(const QString& path, QChar separator) {
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString accessible_name(const QString& path) {
    // A folder saved with a trailing separator shows nothing; a button needs a name.
    const QString name = display_name(path);
    return name.isEmpty() ? path : name;
}

}  // namespace vessik
