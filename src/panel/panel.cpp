#include "panel/panel.h"

#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "failure/boundary.h"
#include "list/listfile.h"
#include "panel/colours.h"
#include "panel/keyboard_access.h"
#include "panel/label_events.h"
#include "panel/line_actions.h"
#include "panel/notice.h"
#include "panel/placement.h"
#include "platform/shell.h"
#include "text/gbk.h"

namespace vessik {
namespace {

QWidget* g_panel = nullptr;

// An entry's row: the label shows a line's path and acts on its own presses,
// enter and leave, each inside the failure boundary, before QLabel sees the
// event. Rows are reused as lines move, so a row's path can change.
class EntryLabel : public KeyLine {
public:
    EntryLabel(const QString& path, QWidget* parent) : KeyLine(parent), path_(path) {
        setTextFormat(Qt::PlainText);  // a file may be named like markup: show it as it is
        show_name();
        setCursor(Qt::PointingHandCursor);
    }
    void set_path(const QString& path) {
        if (path == path_) return;
        path_ = path;
        if (hovered_ || keyboard_focused())
            setText(path_);
        else
            show_name();
    }
    // Off the panel for good: it acts on nothing more, even on an event sent to it straight.
    void retire() { retired_ = true; }
    QString path() const override { return path_; }

protected:
    bool event(QEvent* e) override {
        switch (retired_ ? LabelAction::none : label_action(e)) {
        case LabelAction::left_press: open_line(); break;
        case LabelAction::middle_press: remove_line(); break;
        case LabelAction::enter:
            hovered_ = true;
            guarded([this] { setText(path_); });
            break;
        case LabelAction::leave:
            hovered_ = false;
            guarded([this] { if (!keyboard_focused()) show_name(); });
            break;
        case LabelAction::none: break;
        }
        return QLabel::event(e);
    }

private:
    void show_name() override {
        const QString name = display_name(path_);
        // [quirk: Qt] QLabel sizes text emptied by setText 0 px wide, where the pointer can
        // never reach it again; a cleared label keeps an empty label's size.
        if (name.isEmpty())
            clear();
        else
            setText(name);
    }

    QString path_;
    bool hovered_ = false;
    bool retired_ = false;
};

// The room a row takes: its own size hint, whether or not it has been shown yet.
QSize row_size(const QWidget* w) { return w->sizeHint().expandedTo(w->minimumSizeHint()); }

// One column from the top, each item at the width its text needs and centred.
// Unlike the box layouts it neither squeezes items that do not fit nor asks the
// window to grow: text wider than the panel is cut at both edges, and items
// past the bottom are out of sight.
class ColumnLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ColumnLayout() override {
        for (QLayoutItem* item : items_) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int i) const override {
        return i >= 0 && i < count() ? items_[static_cast<size_t>(i)] : nullptr;
    }
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<size_t>(i)];
        items_.erase(items_.begin() + i);
        return item;
    }
    QSize sizeHint() const override {
        QSize s;
        for (QLayoutItem* item : items_) {
            const QSize row = row_size(item->widget());
            s = QSize(qMax(s.width(), row.width()), s.height() + row.height());
        }
        return s;
    }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        int y = r.top();
        for (QLayoutItem* item : items_) {
            QWidget* w = item->widget();
            const QSize s = row_size(w);
            // Straight to the widget: QWidgetItem would trim what sticks out on the left.
            const QRect g(r.left() + (r.width() - s.width()) / 2, y, s.width(), s.height());
            if (g != w->geometry() || !w->testAttribute(Qt::WA_Moved) || !w->testAttribute(Qt::WA_Resized))
                w->setGeometry(g);
            y += s.height();
        }
    }
    EntryLabel* row(int i) const { return static_cast<EntryLabel*>(items_[static_cast<size_t>(i)]->widget()); }

private:
    std::vector<QLayoutItem*> items_;
};

// What the panel shows: the list as last read or written, and which version
// of the file that was. Only the lines that can be in sight have a row; the
// others cost their text alone.
struct Shown {
    list::PathList lines;
    list::Stamp stamp;
    size_t first = 0;     // the line in the top row
    std::string invalid;  // why the file on disk cannot be read now; empty while it can
    std::optional<list::Stamp> failed_once;  // a version that did not read on the last look
};
Shown g_shown;

ColumnLayout& column() {
    if (!g_panel) throw std::logic_error("no panel to put the line on");
    return *static_cast<ColumnLayout*>(g_panel->layout());
}

QString line(size_t i) {
    const std::string_view p = g_shown.lines[i];
    return QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size()));
}

// Gives every row in sight its line, from g_shown.first down: rows are reused in
// place, so a line that stays where it was keeps its label, its hover and its
// focus; rows are added while there is room and dropped past the last line.
void lay_out() {
    ColumnLayout& c = column();
    const int height = g_panel->height();
    size_t i = 0;
    int y = c.contentsRect().top();
    for (; g_shown.first + i < g_shown.lines.size() && y < height; ++i) {
        EntryLabel* row;
        if (i < static_cast<size_t>(c.count())) {
            row = c.row(static_cast<int>(i));
            row->set_path(line(g_shown.first + i));
        } else {
            row = new EntryLabel(line(g_shown.first + i), g_panel);
            c.addWidget(row);
            // On a panel already shown the layout would show it only on the next turn
            // of the event loop; until then screen readers and the pointer would miss it.
            if (g_panel->isVisible()) row->show();
        }
        y += row_size(row).height();
    }
    while (static_cast<size_t>(c.count()) > i) {
        EntryLabel* row = c.row(c.count() - 1);
        c.removeWidget(row);
        row->retire();
        row->hide();
        row->deleteLater();  // it may be the one whose press is being handled
    }
    c.activate();
}

void show(list::Snapshot snapshot) {
    g_shown.lines = std::move(snapshot.paths);
    g_shown.stamp = snapshot.stamp;
    if (g_shown.first >= g_shown.lines.size()) g_shown.first = 0;
    lay_out();
}

// A list the panel cannot read is never changed: the user is most likely
// fixing it in an editor.
void refuse_while_invalid() {
    if (!g_shown.invalid.empty()) throw std::runtime_error(g_shown.invalid);
}

// A taller panel brings waiting lines into sight.
class GrowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize) guarded(lay_out);
        return QObject::eventFilter(watched, e);
    }
};

QIcon load_icon(const QString& file) {
    QImageReader reader(file);
    QIcon icon;
    // QIcon alone never reports a missing or broken file; decoding does.
    for (int i = 0;; ++i) {
        const QImage image = reader.read();
        if (image.isNull()) {
            if (i == 0)
                throw std::runtime_error("cannot load the icon " + file.toStdString() + ": " +
                                         reader.errorString().toStdString());
            break;
        }
        icon.addPixmap(QPixmap::fromImage(image));
        if (!reader.jumpToNextImage()) break;
    }
    return icon;
}

}  // namespace

QString display_name(const QString& path, QChar separator) {
    return path.mid(path.lastIndexOf(separator) + 1);
}

std::unique_ptr<QWidget> make_panel() {
    install_accessibility();
    auto window = std::make_unique<QWidget>();
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    window->setWindowOpacity(0.65);
    window->setWindowIcon(load_icon(QStringLiteral("1.ico")));
    window->setWindowTitle(QStringLiteral("Vessik"));
    window->resize(kPanelSize);
    window->move(panel_place_on_screens());
    keep_on_screen(*window);

    keep_colours(*window);  // inherited by every label
    auto* layout = new ColumnLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    window->installEventFilter(new GrowWatch(window.get()));

    g_panel = window.get();
    g_shown = Shown();
    QObject::connect(window.get(), &QObject::destroyed, [] {
        g_panel = nullptr;
        set_failure_sink(nullptr);
    });
    set_failure_sink([](const std::string& message) {
        if (g_panel) show_notice(*g_panel, QString::fromStdString(message), Notice::brief);
    });
    return window;
}

QWidget* panel() { return g_panel; }

void Readxml() {
    g_shown = Shown();
    show(list::read_list(list::kFileName));
    // Watched only once read: a list that cannot be read at start-up ends the program.
    if (!g_panel->findChild<QTimer*>(QStringLiteral("vessik-follow"))) {
        auto* follow = new QTimer(g_panel);
        follow->setObjectName(QStringLiteral("vessik-follow"));
        QObject::connect(follow, &QTimer::timeout, [] { guarded(follow_the_file); });
        follow->start(kFollowMs);
    }
}

void check_addable(const std::string& path) {
    refuse_while_invalid();
    if (!list::storable(path)) throw std::runtime_error("cannot add " + path + ": it holds a character the list cannot store");
}

void follow_the_file() {
    const list::Stamp now = list::stamp_of(list::kFileName);
    if (now == g_shown.stamp) return;
    try {
        show(list::read_list(list::kFileName));
        g_shown.failed_once.reset();
        if (!g_shown.invalid.empty()) {
            g_shown.invalid.clear();
            if (g_panel) show_notice(*g_panel, {}, Notice::lasting);
        }
    } catch (const std::exception& e) {
        // An editor writing in place leaves the list empty or half written for a
        // moment: a version that does not read is believed only on the next look.
        if (g_shown.failed_once != now) {
            g_shown.failed_once = now;
            return;
        }
        // Read again only once it changes again.
        g_shown.stamp = now;
        const std::string why = std::string(e.what()) + "; the panel keeps the lines it last read";
        if (why != g_shown.invalid) {
            g_shown.invalid = why;
            report_failure(why);
            if (g_panel) show_notice(*g_panel, QString::fromStdString(why), Notice::lasting);
        }
    }
}

size_t line_count() { return g_shown.lines.size(); }

size_t line_of(const QLabel* label) {
    const int row = g_panel ? column().indexOf(const_cast<QLabel*>(label)) : -1;
    return row < 0 ? line_count() : g_shown.first + static_cast<size_t>(row);
}

QLabel* line_into_sight(size_t index) {
    if (index >= g_shown.lines.size()) return nullptr;
    ColumnLayout& c = column();
    if (index < g_shown.first) {
        g_shown.first = index;
        lay_out();
    }
    for (;;) {
        const int row = static_cast<int>(index - g_shown.first);
        int bottom = c.contentsRect().top();
        for (int i = 0; i <= row && i < c.count(); ++i) bottom += row_size(c.row(i)).height();
        // The top row is in sight as far as the panel's height allows.
        if (row < c.count() && (bottom <= g_panel->height() || row == 0)) return c.row(row);
        ++g_shown.first;
        lay_out();
    }
}

void open(const QString& path) { platform::shell_open(path); }

void delete_entry(QLabel* label, const QString& path) {
    // Taken now: path may be the label's own, which changes as lines move up.
    const std::string target = path.toStdString();
    refuse_while_invalid();
    ColumnLayout& c = column();
    const int row = c.indexOf(label);
    if (row < 0) return;  // off the panel already
    const size_t index = g_shown.first + static_cast<size_t>(row);
    // Off the panel at once, the lines below moving up; back in place if the list cannot be saved.
    list::PathList without;
    for (size_t i = 0; i < g_shown.lines.size(); ++i)
        if (i != index) without.push_back(g_shown.lines[i]);
    std::swap(g_shown.lines, without);  // without now holds the lines as they were
    lay_out();
    try {
        show(list::remove_path(target));
    } catch (...) {
        g_shown.lines = std::move(without);
        lay_out();
        throw;
    }
}

void dragged_files(const platform::DropPayload& payload) {
    std::vector<std::string> paths;
    paths.reserve(payload.size());
    for (const std::string& item : payload) paths.push_back(gbk::decode(item));
    refuse_while_invalid();
    // Shown once saved: a drop that cannot be saved leaves no line.
    show(list::add_paths(paths));
}

}  // namespace vessik
