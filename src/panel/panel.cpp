#include "panel/panel.h"

#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>
#include <string>

#include "failure/boundary.h"
#include "list/listfile.h"
#include "panel/accessibility.h"
#include "panel/changes.h"
#include "panel/colours.h"
#include "panel/column.h"
#include "panel/entry_row.h"
#include "panel/failure_text.h"
#include "panel/notice.h"
#include "panel/placement.h"
#include "panel/shown.h"
#include "panel/wheel.h"

namespace vessik {
namespace {


// A taller panel brings waiting lines into sight.
class GrowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize) guarded(lay_out);
        // The pointer off the panel, or on it off the line showing its path (a line passes
        // on the moves and presses it does not take, so they come here too): on no line.
        if (watched == panel() && hovered_line()) {
            if (e->type() == QEvent::Leave) {
                hovered_line()->unhover();
            } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove) {
                const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
                if (!hovered_line()->geometry().contains(at)) hovered_line()->unhover();
            }
        }
        return QObject::eventFilter(watched, e);
    }
};


// A file of the working folder by its full path: a start-up message names the folder,
// which a start from a shortcut or a menu leaves unseen.
QString here(const char* name) { return QDir::current().absoluteFilePath(QString::fromUtf8(name)); }

QIcon load_icon(const QString& file) {
    QImageReader reader(file);
    QIcon icon;
    // QIcon alone never reports a missing or broken file; decoding does.
    for (int i = 0;; ++i) {
        const QImage image = reader.read();
        if (image.isNull()) {
            if (i == 0)
                throw Failure(FailureKind::icon_unreadable, {QDir::toNativeSeparators(file).toStdString(),
                                                              reader.errorString().toStdString()});
            break;
        }
        icon.addPixmap(QPixmap::fromImage(image));
        if (!reader.jumpToNextImage()) break;
    }
    return icon;
}


}  // namespace

std::unique_ptr<QWidget> make_panel() {
    install_accessibility();
    install_line_list();
    auto window = std::make_unique<QWidget>();
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    window->setWindowOpacity(0.65);
    window->setWindowIcon(load_icon(here("1.ico")));
    window->setWindowTitle(QStringLiteral("Vessik"));
    const QSize size = panel_size_on_screens();
    window->resize(size);
    window->move(panel_place_on_screens(size));
    keep_on_screen(*window);

    keep_colours(*window);  // inherited by every label
    auto* layout = new ColumnLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    window->installEventFilter(new GrowWatch(window.get()));
    follow_the_wheel(*window);

    show_on(window.get());
    forget_shown();
    QObject::connect(window.get(), &QObject::destroyed, [] {
        show_on(nullptr);
        set_failure_sink(nullptr);
    });
    install_failure_words();
    set_failure_sink([](const std::string& message) {
        if (QWidget* window = panel()) show_notice(*window, QString::fromStdString(message), Notice::brief);
    });
    return window;
}

void Readxml() {
    forget_shown();
    show(list::read_list(QDir::toNativeSeparators(here(list::kFileName)).toStdString()));
}

}  // namespace vessik
