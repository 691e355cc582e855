#include <QApplication>
#include <QWidget>
#include <exception>

#include "panel/one_panel.h"
#include "panel/panel.h"
#include "platform/boundary.h"
#include "platform/drop_hook.h"

int main(int, char** argv) {
    // The program takes no arguments: Qt is not given any to interpret.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    // A second start in the same folder brings the running panel forward and is done.
    if (!vessik::first_panel_here()) return 0;
    std::unique_ptr<QWidget> window;
    try {
        window = vessik::make_panel();
        vessik::Readxml();
        vessik::platform::install_drop_hook(*window, vessik::check_addable, vessik::dragged_files);
    } catch (const std::exception& e) {
        vessik::report_startup_failure(e.what());
        return 1;
    }
    vessik::serve_later_starts(*window);
    window->show();
    return app.exec();
}
