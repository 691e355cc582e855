#include "platform/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <stdexcept>

namespace vessik::platform {

void shell_open(const QString& path) {
#ifndef _WIN32
    // xdg-open is started detached, so Qt reports success even for a missing item.
    if (!QFileInfo::exists(path))
        throw std::runtime_error("cannot open " + path.toStdString() + ": no such file or folder");
#endif
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw std::runtime_error("cannot open " + path.toStdString() + ": the desktop shell refused it");
}

}  // namespace vessik::platform
