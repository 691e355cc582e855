#include <QApplication>
#include <QWidget>
#include <exception>

#include "failure/boundary.h"
#include "panel/one_panel.h"
#include "panel/panel.h"
#include "platform/drop_hook.h"
#include "platform/error_box.h"
#include "platform/session.h"
#include "platform/termination.h"

int main(int, char** argv) {
    // The program takes no arguments: Qt gets only the platform a Wayland session calls for.
    vessik::platform::QtArguments qt_args(argv[0]);
    QApplication app(qt_args.argc, qt_args.argv());
    // A session that ends quits the panel as a user would, so it leaves nothing behind.
    vessik::platform::quit_on_termination();
    // A second start in the same folder brings the running panel forward and is done.
    if (!vessik::first_panel_here()) return 0;
    std::unique_ptr<QWidget> window;
    try {
        window = vessik::make_panel();
        vessik::Readxml();
        vessik::platform::install_drop_hook(*window, vessik::check_addable, vessik::dragged_files);
    } catch (const std::exception& e) {
        vessik::report_to_stderr(e.what());
        vessik::platform::show_error_box(e.what());
        return 1;
    }
    vessik::serve_later_starts(*window);
    window->show();
    return app.exec();
}
