#include <QApplication>
#include <QWidget>
#include <exception>

#include "panel/panel.h"
#include "platform/boundary.h"
#include "platform/drop_hook.h"
#include "platform/session.h"

int main(int, char** argv) {
    // The program takes no arguments: Qt gets only the platform a Wayland session calls for.
    vessik::platform::QtArguments qt_args(argv[0]);
    QApplication app(qt_args.argc, qt_args.argv());
    std::unique_ptr<QWidget> window;
    try {
        window = vessik::make_panel();
        vessik::Readxml();
        vessik::platform::install_drop_hook(*window, vessik::dragged_files);
    } catch (const std::exception& e) {
        vessik::report_startup_failure(e.what());
        return 1;
    }
    window->show();
    return app.exec();
}
