#include "panel/panel.h"

#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "list/listfile.h"
#include "panel/keyboard_access.h"
#include "panel/label_events.h"
#include "panel/placement.h"
#include "platform/boundary.h"
#include "platform/gbk.h"
#include "platform/shell.h"

namespace vessik {
namespace {

QWidget* g_panel = nullptr;

// Paths of the lines below the last label, in column order. A list holds far
// more lines than the panel can show; these cost their text alone until they
// can come into sight.
class Waiting {
public:
    void reserve(size_t bytes) { text_.reserve(bytes); }
    void push(std::string_view path) {
        text_.append(path);
        ends_.push_back(text_.size());
    }
    bool empty() const { return head_ == ends_.size(); }
    QString pop() {
        const size_t begin = head_ ? ends_[head_ - 1] : 0;
        const size_t end = ends_[head_++];
        QString path = QString::fromUtf8(text_.data() + begin, static_cast<qsizetype>(end - begin));
        if (empty()) *this = Waiting();
        return path;
    }

private:
    std::string text_;  // UTF-8, back to back
    std::vector<size_t> ends_;
    size_t head_ = 0;
};

// An entry's row: the label keeps its path and acts on its own presses, enter
// and leave, each inside the failure boundary, before QLabel sees the event.
class EntryLabel : public KeyLine {
public:
    EntryLabel(const QString& path, QWidget* parent) : KeyLine(parent), path_(path) {
        setTextFormat(Qt::PlainText);  // a file may be named like markup: show it as it is
        show_name();
        setCursor(Qt::PointingHandCursor);
    }
    // Off the panel for good: it acts on nothing more, even on an event sent to it straight.
    void retire() { retired_ = true; }
    QString path() const override { return path_; }

protected:
    bool event(QEvent* e) override {
        switch (retired_ ? LabelAction::none : label_action(e)) {
        case LabelAction::left_press: guarded([this] { open(path_); }); break;
        case LabelAction::middle_press: guarded([this] { delete_entry(this, path_); }); break;
        case LabelAction::enter: guarded([this] { setText(path_); }); break;
        case LabelAction::leave: guarded([this] { if (!keyboard_focused()) show_name(); }); break;
        case LabelAction::none: break;
        }
        return QLabel::event(e);
    }

private:
    void show_name() override {
        const QString name = display_name(path_);
        // QLabel sizes text emptied by setText 0 px wide, where the pointer can
        // never reach it again; a cleared label keeps an empty label's size.
        if (name.isEmpty())
            clear();
        else
            setText(name);
    }

    const QString path_;
    bool retired_ = false;
};

// The room a row takes: its own size hint, whether or not it has been shown yet.
QSize row_size(const QWidget* w) { return w->sizeHint().expandedTo(w->minimumSizeHint()); }

// One column from the top, each item at the width its text needs and centred.
// Unlike the box layouts it neither squeezes items that do not fit nor asks the
// window to grow: text wider than the panel is cut at both edges, and items
// past the bottom are out of sight. It holds only the rows that can be in
// sight; the paths below them wait in it until there is room.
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

    Waiting& waiting() { return waiting_; }
    // Below the last row, in the panel's coordinates.
    int bottom() const {
        int y = contentsRect().top();
        for (QLayoutItem* item : items_) y += row_size(item->widget()).height();
        return y;
    }

private:
    std::vector<QLayoutItem*> items_;
    Waiting waiting_;
};

ColumnLayout& column() {
    if (!g_panel) throw std::logic_error("no panel to put the line on");
    return *static_cast<ColumnLayout*>(g_panel->layout());
}

EntryLabel* add_label(const QString& path) {
    auto* label = new EntryLabel(path, g_panel);
    column().addWidget(label);
    // On a panel already shown the layout would show it only on the next turn
    // of the event loop; until then screen readers and the pointer would miss it.
    if (g_panel->isVisible()) label->show();
    return label;
}

bool room_below() { return column().bottom() < g_panel->height(); }

// Makes the labels for the waiting lines that have come into sight.
void fill() {
    ColumnLayout& c = column();
    while (!c.waiting().empty() && room_below()) add_label(c.waiting().pop());
}

// A taller panel brings waiting lines into sight.
class GrowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize) guarded(fill);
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

    QPalette palette = window->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));  // inherited by every label
    window->setPalette(palette);
    auto* layout = new ColumnLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    window->installEventFilter(new GrowWatch(window.get()));

    g_panel = window.get();
    QObject::connect(window.get(), &QObject::destroyed, [] { g_panel = nullptr; });
    return window;
}

QWidget* panel() { return g_panel; }

QLabel* make_entry_label(const QString& path) {
    ColumnLayout& c = column();
    if (!c.waiting().empty() || !room_below()) {
        c.waiting().push(path.toStdString());
        return nullptr;
    }
    return add_label(path);
}

void Readxml() {
    ColumnLayout& c = column();
    std::error_code ec;
    const auto size = std::filesystem::file_size(list::kFileName, ec);
    // The paths are shorter than the file that holds them: one allocation, never copied as it grows.
    if (!ec) c.waiting().reserve(static_cast<size_t>(size));
    list::read_entries(list::kFileName, [&](std::string_view, std::string_view file_path) { c.waiting().push(file_path); });
    fill();
}

void open(const QString& path) { platform::shell_open(path); }

void delete_entry(QLabel* label, const QString& path) {
    {
        // Hidden on every way out; and only once the lines below have moved up,
        // so that Qt, looking for what is under the pointer as it hides a label,
        // finds the line now in its place and gives it the hover.
        struct Hide {
            QLabel* label;
            ~Hide() {
                label->hide();
                label->deleteLater();  // it may be the one whose press is being handled
            }
        } hide{label};
        if (auto* entry = dynamic_cast<EntryLabel*>(label)) entry->retire();
        if (g_panel && label->parentWidget() == g_panel) {
            g_panel->layout()->removeWidget(label);
            fill();
            g_panel->layout()->activate();
        }
    }
    list::remove_path(path.toStdString());
}

void dragged_files(const platform::DropPayload& payload) {
    std::vector<std::string> paths;
    paths.reserve(payload.size());
    for (const std::string& item : payload) paths.push_back(gbk::decode(item));
    for (const std::string& path : paths) {
        make_entry_label(QString::fromStdString(path));
        list::add_path(path);
    }
}

}  // namespace vessik
