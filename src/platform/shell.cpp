#include "platform/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "failure/failure.h"

namespace vessik::platform {

void shell_open(const QString& path) {
#ifndef _WIN32
    // xdg-open is started detached, so Qt reports success even for a missing item.
    if (!QFileInfo::exists(path))
        throw Failure(FailureKind::open_missing, {path.toStdString()});
#endif
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw Failure(FailureKind::open_refused, {path.toStdString()});
}

}  // namespace vessik::platform
