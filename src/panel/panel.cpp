#include "panel/panel.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QMultiHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "failure/boundary.h"
#include "list/listfile.h"
#include "panel/colours.h"
#include "panel/failure_text.h"
#include "panel/keyboard_access.h"
#include "panel/label_events.h"
#include "panel/line_actions.h"
#include "panel/notice.h"
#include "panel/placement.h"
#include "panel/right_drag.h"
#include "panel/wheel.h"
#include "platform/shell.h"
#include "text/gbk.h"

namespace vessik {
namespace {

QWidget* g_panel = nullptr;

class EntryLabel;
// The one line showing its path for the pointer: a pointer can be on one line only.
EntryLabel* g_hovered = nullptr;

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
        if (keyboard_focused())
            show_text(focus_text());
        else if (hovered_)
            show_text(path_);
        else
            show_name();
    }
    ~EntryLabel() override {
        if (g_hovered == this) g_hovered = nullptr;
    }
    // Off the panel for good: it acts on nothing more, even on an event sent to it straight.
    void retire() {
        retired_ = true;
        unhover();
    }
    QString path() const override { return path_; }
    // The pointer is no longer on the line, whether or not Qt said so.
    void unhover() {
        if (g_hovered == this) g_hovered = nullptr;
        if (!hovered_) return;
        hovered_ = false;
        guarded([this] { if (!keyboard_focused()) show_name(); });
    }

protected:
    bool event(QEvent* e) override {
        // The right button drags the line, or opens its menu on the release; a drag
        // whose line retired meanwhile still ends on its release.
        if (right_drag(this, e)) return true;
        switch (retired_ ? LabelAction::none : label_action(e)) {
        case LabelAction::left_press: open_line(); break;
        case LabelAction::middle_press: remove_line(); break;
        case LabelAction::right_press: break;  // the drag's, above
        case LabelAction::enter:
            // [quirk: Qt] after a drop the line it ended on may never be told the pointer
            // left (a pointer that jumps sends no motion in between): it is told now.
            if (g_hovered && g_hovered != this) g_hovered->unhover();
            g_hovered = this;
            hovered_ = true;
            guarded([this] { show_text(keyboard_focused() ? focus_text() : path_); });
            break;
        case LabelAction::leave: unhover(); break;
        case LabelAction::none: break;
        }
        return KeyLine::event(e);
    }

private:
    void show_name() override {
        const QString name = display_name(path_);
        // [quirk: Qt] QLabel sizes text emptied by setText 0 px wide, where the pointer can
        // never reach it again; a cleared label keeps an empty label's size.
        if (name.isEmpty())
            clear();
        else
            show_text(name);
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
    // Puts the rows in this order at the top, the others after them.
    void reorder(const std::vector<EntryLabel*>& rows) {
        std::vector<QLayoutItem*> items;
        for (EntryLabel* r : rows)
            for (QLayoutItem*& item : items_)
                if (item && item->widget() == r) {
                    items.push_back(item);
                    item = nullptr;
                }
        for (QLayoutItem* item : items_)
            if (item) items.push_back(item);
        // Rows that only change places change no size: the layout must be told.
        if (items != items_) invalidate();
        items_ = std::move(items);
    }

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

constexpr char kHintName[] = "vessik-empty-hint";
#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

QLabel* hint_label() { return g_panel->findChild<QLabel*>(kHintName, Qt::FindDirectChildrenOnly); }

// An empty panel says how to add to it; the hint is not a line, and goes with the first one.
// It takes focus, so a screen reader speaks it as the panel is activated and after the last
// line goes; focus on it goes to the first line when lines come.
void show_hint_when_empty() {
    auto* hint = hint_label();
    if (!g_shown.lines.empty()) {
        const bool had_focus = hint && hint->hasFocus();
        delete hint;
        if (had_focus)
            if (QLabel* first = line_label(g_shown.first)) first->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!hint) {
        // Chinese Windows calls its file manager 文件资源管理器, Linux desktops 文件管理器.
        hint = new QLabel(kOnWindows ? QCoreApplication::translate("Panel", "Drop files here to add them, or copy them in a "
                                                                 "file manager and paste them here with Ctrl+V.", "Windows")
                                     : QCoreApplication::translate("Panel", "Drop files here to add them, or copy them in a "
                                                                 "file manager and paste them here with Ctrl+V.", "Linux"),
                          g_panel);
        hint->setObjectName(kHintName);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        hint->setMargin(12);
        hint->setFocusPolicy(Qt::TabFocus);
        // Drops and presses go to the panel beneath.
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (g_panel->isVisible()) hint->show();
    }
    const int h = hint->heightForWidth(g_panel->width());
    hint->setGeometry(0, (g_panel->height() - h) / 2, g_panel->width(), h);
}

// Gives every row in sight its line, from g_shown.first down. A row keeps its
// line while the line is in sight, so a line that moves keeps its label, its
// hover and its focus, and a screen reader meets each line in sight as its own
// object; rows of lines gone from sight take the lines coming in, and rows are
// added while there is room and dropped past the last line.
void lay_out() {
    ColumnLayout& c = column();
    const int height = g_panel->height();
    // The lines that may come into sight, enough to fill the panel with rows of the least height.
    const int least = qMax(1, g_panel->fontMetrics().height());
    const size_t reach = std::min(g_shown.lines.size(), g_shown.first + static_cast<size_t>(c.count() + height / least + 1));
    QMultiHash<QString, EntryLabel*> kept;
    std::vector<EntryLabel*> free;
    QSet<QString> wanted;
    for (size_t i = g_shown.first; i < reach; ++i) wanted.insert(line(i));
    for (int i = 0; i < c.count(); ++i) {
        EntryLabel* row = c.row(i);
        if (wanted.contains(row->path()))
            kept.insert(row->path(), row);
        else
            free.push_back(row);
    }
    // A row's own line first, in column order, so equal paths keep their order.
    auto take_kept = [&](const QString& path) -> EntryLabel* {
        const QList<EntryLabel*> rows = kept.values(path);  // newest insertion first
        if (rows.isEmpty()) return nullptr;
        EntryLabel* row = rows.last();
        kept.remove(path, row);
        return row;
    };
    std::vector<EntryLabel*> order;
    size_t i = 0;
    int y = c.contentsRect().top();
    for (; g_shown.first + i < g_shown.lines.size() && y < height; ++i) {
        const QString path = line(g_shown.first + i);
        EntryLabel* row = take_kept(path);
        if (!row && !free.empty()) {
            row = free.front();
            free.erase(free.begin());
            row->set_path(path);
        }
        if (!row) {
            row = new EntryLabel(path, g_panel);
            c.addWidget(row);
            // On a panel already shown the layout would show it only on the next turn
            // of the event loop; until then screen readers and the pointer would miss it.
            if (g_panel->isVisible()) row->show();
        }
        order.push_back(row);
        y += row_size(row).height();
    }
    // Rows whose lines went out of sight and found no other line go.
    for (EntryLabel* row : kept) free.push_back(row);
    c.reorder(order);
    for (EntryLabel* row : free) {
        c.removeWidget(row);
        row->retire();
        row->hide();
        row->deleteLater();  // it may be the one whose press is being handled
    }
    show_hint_when_empty();
    if (QLabel* notice = shown_notice(*g_panel)) notice->raise();
    c.activate();
    // Rows keep their lines, so another row may now be under the pointer: a
    // move where the pointer is lets Qt tell the rows it left and entered.
    if (g_panel->underMouse()) {
        if (QWindow* window = g_panel->windowHandle()) {
            const QPointF global = QCursor::pos();
            const QPointF local = window->mapFromGlobal(global.toPoint());
            QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &move);
        }
    }
    // The line showing its path is under the pointer still, or shows its name again.
    if (g_hovered && (!g_panel->underMouse() || !g_hovered->isVisible() ||
                      !g_hovered->rect().contains(g_hovered->mapFromGlobal(QCursor::pos()))))
        g_hovered->unhover();
}

void show(list::Snapshot snapshot) {
    g_shown.lines = std::move(snapshot.paths);
    g_shown.stamp = snapshot.stamp;
    if (g_shown.first >= g_shown.lines.size()) g_shown.first = 0;
    lay_out();
}

// Runs change, which may change the lines under the panel, and keeps focus
// with its entry: on the entry itself while it is listed (the nearest of equal
// ones), else on the line now in its place or the new last line. Focus that
// moves goes to another row, so screen readers announce the line.
void keeping_focus(const std::function<void()>& change) {
    QPointer<KeyLine> had = qobject_cast<KeyLine*>(QApplication::focusWidget());
    if (!had || !g_panel || column().indexOf(had) < 0) return change();
    const QString path = had->path();
    const size_t at = line_of(had);
    const bool marked = had->keyboard_focused();
    auto refocus = [&] {
        if (!g_panel) return;
        if (g_shown.lines.empty()) {
            // The last line went: focus goes to the hint in its place, which a screen reader speaks.
            if (QLabel* hint = hint_label()) hint->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (had && !had->isHidden() && column().indexOf(had) >= 0 && had->path() == path && had->hasFocus()) return;
        size_t to = std::min(at, g_shown.lines.size() - 1);
        // Compared as the list holds them: a long list costs no text conversions.
        const QByteArray wanted = path.toUtf8();
        const std::string_view want(wanted.constData(), static_cast<size_t>(wanted.size()));
        size_t best = g_shown.lines.size();
        for (size_t i = 0; i < g_shown.lines.size(); ++i)
            if (g_shown.lines[i] == want && (best == g_shown.lines.size() || (i > at ? i - at : at - i) < (best > at ? best - at : at - best)))
                best = i;
        if (best < g_shown.lines.size()) to = best;
        if (QLabel* row = line_into_sight(to)) row->setFocus(marked ? Qt::TabFocusReason : Qt::OtherFocusReason);
    };
    try {
        change();
    } catch (...) {
        refocus();
        throw;
    }
    refocus();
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
        // The pointer off the panel, or on it off the line showing its path (a line passes
        // on the moves and presses it does not take, so they come here too): on no line.
        if (watched == g_panel && g_hovered) {
            if (e->type() == QEvent::Leave) {
                g_hovered->unhover();
            } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove) {
                const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
                if (!g_hovered->geometry().contains(at)) g_hovered->unhover();
            }
        }
        return QObject::eventFilter(watched, e);
    }
};

// Looks at the list when the system says it or its folder changed, so an idle
// panel never wakes. A rename over the list replaces the file the watch was on,
// so the file is watched afresh after every change.
class Follower : public QObject {
public:
    explicit Follower(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("vessik-follow"));
        // A save is a burst of changes (an editor's writes, a rewrite's new file
        // and rename): one look once it has passed.
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleMs);
        again_.setSingleShot(true);
        again_.setInterval(kFollowMs);
        slow_.setSingleShot(true);
        slow_.setInterval(kSlowFollowMs);
        for (QTimer* t : {&settle_, &again_, &slow_}) connect(t, &QTimer::timeout, this, &Follower::look);
        connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &Follower::changed);
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &Follower::changed);
        // The list may have changed between its first read and now.
        look();
    }
    // A version that did not read gets one more look, in case it was being written.
    void look_again_later() { again_.start(); }

private:
    static constexpr int kSettleMs = 40;

    void changed() {
        if (!settle_.isActive()) settle_.start();
    }
    void look() {
        watch();
        guarded(follow_the_file);
    }
    void watch() {
        const QString file = QDir::current().absoluteFilePath(QString::fromUtf8(list::kFileName));
        QStringList folders{QFileInfo(file).absolutePath()};
        // A list linked from another folder is replaced there.
        const QString real = QFileInfo(file).canonicalFilePath();
        if (!real.isEmpty() && QFileInfo(real).absolutePath() != folders[0]) folders << QFileInfo(real).absolutePath();
        for (const QString& f : watcher_.directories())
            if (!folders.contains(f)) watcher_.removePath(f);
        bool watched = true;
        for (const QString& f : folders)
            if (!watcher_.directories().contains(f)) watched = watcher_.addPath(f) && watched;
        if (watcher_.files().contains(file)) watcher_.removePath(file);
        if (!watcher_.addPath(file) && QFileInfo::exists(file)) watched = false;
        // No notifications to be had (a file system without them): a slow look,
        // quietly, rather than none.
        if (!watched && !slow_.isActive()) slow_.start();
    }

    QFileSystemWatcher watcher_;
    QTimer settle_, again_, slow_;
};
QPointer<Follower> g_follower;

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
                throw std::runtime_error("cannot load the icon " + QDir::toNativeSeparators(file).toStdString() + ": " +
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

    g_panel = window.get();
    g_shown = Shown();
    QObject::connect(window.get(), &QObject::destroyed, [] {
        g_panel = nullptr;
        set_failure_sink(nullptr);
    });
    install_failure_words();
    set_failure_sink([](const std::string& message) {
        if (g_panel) show_notice(*g_panel, QString::fromStdString(message), Notice::brief);
    });
    return window;
}

QWidget* panel() { return g_panel; }

void Readxml() {
    g_shown = Shown();
    show(list::read_list(QDir::toNativeSeparators(here(list::kFileName)).toStdString()));
}

void start_following() {
    if (g_panel && !g_follower) g_follower = new Follower(g_panel);
}

void check_addable(const std::string& path) {
    refuse_while_invalid();
    if (!list::storable(path)) throw std::runtime_error("cannot add " + path + ": it holds a character the list cannot store");
}

void follow_the_file() {
    const list::Stamp now = list::stamp_of(list::kFileName);
    if (now == g_shown.stamp) return;
    try {
        keeping_focus([] { show(list::read_list(list::kFileName)); });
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
            if (g_follower) g_follower->look_again_later();
            return;
        }
        // Read again only once it changes again.
        g_shown.stamp = now;
        const std::string why = QCoreApplication::translate("Panel", "%1; the panel keeps the lines it last read")
                                    .arg(QString::fromStdString(message_of(e))).toStdString();
        if (why != g_shown.invalid) {
            g_shown.invalid = why;
            // Shown once, as the lasting notice: a brief copy would outstay the fault.
            report_to_stderr(why);
            if (g_panel) show_notice(*g_panel, QString::fromStdString(why), Notice::lasting);
        }
    }
}

size_t line_count() { return g_shown.lines.size(); }

QString line_path(size_t index) { return index < g_shown.lines.size() ? line(index) : QString(); }

size_t line_of(const QLabel* label) {
    const int row = g_panel ? column().indexOf(const_cast<QLabel*>(label)) : -1;
    return row < 0 ? line_count() : g_shown.first + static_cast<size_t>(row);
}

QLabel* line_label(size_t index) {
    if (!g_panel || index < g_shown.first || index >= g_shown.lines.size()) return nullptr;
    ColumnLayout& c = column();
    const size_t row = index - g_shown.first;
    return row < static_cast<size_t>(c.count()) ? c.row(static_cast<int>(row)) : nullptr;
}

QLabel* line_into_sight(size_t index) {
    if (index >= g_shown.lines.size()) return nullptr;
    ColumnLayout& c = column();
    if (index < g_shown.first) {
        g_shown.first = index;
        lay_out();
    } else if (c.count() > 0 && index >= g_shown.first + static_cast<size_t>(c.count())) {
        // Far below (End, PageDown, type-ahead): one move of the column to where the line is
        // at the foot, as far as the rows' height tells, rather than a layout per line on the
        // way, each renaming every row for screen readers.
        const int h = qMax(1, row_size(c.row(0)).height());
        const size_t fit = static_cast<size_t>(qMax(1, g_panel->height() / h));
        g_shown.first = index + 1 > fit ? index + 1 - fit : 0;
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

namespace {

// Takes label's line off at once, the lines below moving up; back in place if
// the list cannot be saved.
void remove_line_of(QLabel* label, const std::string& target) {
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

}  // namespace

void open(const QString& path) { platform::shell_open(path); }

void delete_entry(QLabel* label, const QString& path) {
    // Taken now: path may be the label's own, which changes as lines move up.
    const std::string target = path.toStdString();
    refuse_while_invalid();
    keeping_focus([&] { remove_line_of(label, target); });
}

void show_then_save(list::PathList lines, const std::function<list::Snapshot()>& save) {
    refuse_while_invalid();
    std::swap(g_shown.lines, lines);  // lines now holds them as they were
    lay_out();
    try {
        show(save());
    } catch (...) {
        g_shown.lines = std::move(lines);
        lay_out();
        throw;
    }
}

void scroll_column(std::ptrdiff_t by) {
    if (!g_panel || by == 0) return;
    if (by < 0) {
        const size_t up = std::min(g_shown.first, static_cast<size_t>(-by));
        if (up == 0) return;
        g_shown.first -= up;
        lay_out();
        return;
    }
    ColumnLayout& c = column();
    for (; by > 0; --by) {
        // The last line has a row and its bottom is in sight: the end.
        if (g_shown.first + static_cast<size_t>(c.count()) >= g_shown.lines.size()) {
            int bottom = c.contentsRect().top();
            for (int i = 0; i < c.count(); ++i) bottom += row_size(c.row(i)).height();
            if (bottom <= g_panel->height() || c.count() <= 1) return;
        }
        ++g_shown.first;
        lay_out();
    }
}

void dragged_files(const platform::DropPayload& payload) {
    std::vector<std::string> paths;
    paths.reserve(payload.size());
    for (const std::string& item : payload) paths.push_back(gbk::decode(item));
    refuse_while_invalid();
    // Shown once saved: a drop that cannot be saved leaves no line.
    keeping_focus([&] { show(list::add_paths(paths)); });
    // What a paste added, said where a screen reader hears it: a keyboard's user may not see
    // the lines come, out of sight below the others.
    if (g_panel && platform::pasting())
        show_notice(*g_panel,
                    paths.size() == 1 ? QCoreApplication::translate("vessik::Panel", "1 file added")
                                      : QCoreApplication::translate("vessik::Panel", "%1 files added").arg(paths.size()),
                    Notice::brief);
}

}  // namespace vessik
