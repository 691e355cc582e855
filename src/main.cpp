#include <QApplication>
#include <QEvent>
#include <QPixmapCache>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <functional>

#include "failure/boundary.h"
#include "panel/language.h"
#include "panel/failure_text.h"
#include "panel/one_panel.h"
#include "panel/panel.h"
#include "panel/session_text.h"
#include "platform/drop_hook.h"
#include "platform/error_box.h"
#include "platform/session.h"
#include "platform/termination.h"

namespace {

// Runs work once the window has been painted the first time (or after a while,
// should it never be): what the user waits for at start-up is the lines.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget& window, std::function<void()> work) : QObject(&window), work_(std::move(work)) {
        window.installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Queued: the paint reaches the screen once this event is done.
        if (e->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { run(); });
        return false;
    }

private:
    static constexpr int kLatestMs = 1000;
    void run() {
        if (!work_) return;
        parent()->removeEventFilter(this);
        const auto work = std::move(work_);
        work_ = nullptr;
        work();
    }
    std::function<void()> work_;
};

}  // namespace

int main(int, char** argv) {
    // The program takes no arguments: Qt gets only the platform a Wayland session calls for.
    vessik::platform::QtArguments qt_args(argv[0]);
    QApplication app(qt_args.argc, qt_args.argv());
    vessik::install_translations(app);
    vessik::install_failure_words();
    // Said once Qt has chosen: its first choice may have failed over to the other.
    if (const QString line = vessik::session_text(qt_args.report(QGuiApplication::platformName().toStdString()));
        !line.isEmpty())
        std::fprintf(stderr, "%s\n", line.toStdString().c_str());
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
        vessik::report_to_stderr(vessik::message_of(e));
        vessik::leave_this_folder();
        vessik::platform::show_error_box(vessik::message_of(e));
        return 1;
    }
    // Nothing the first paint does not need comes before it. A later start meanwhile
    // waits for the server; a change to the list meanwhile is caught by the first look.
    new AfterFirstPaint(*window, [&window] {
        vessik::serve_later_starts(*window);
        vessik::start_following();
        // [quirk: Qt] Qt's pixmap cache wakes the process 30 s after anything was put in it;
        // what start-up put there (the window icon at the sizes asked for) is not asked for again.
        QPixmapCache::clear();
    });
    window->show();
    return app.exec();
}
