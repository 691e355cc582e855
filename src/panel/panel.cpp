#include "panel/panel.h"

#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QStyle>
#include <QWidget>
#include <stdexcept>
#include <vector>

#include "list/listfile.h"
#include "panel/label_events.h"
#include "panel/placement.h"
#include "platform/boundary.h"
#include "platform/gbk.h"
#include "platform/shell.h"

namespace vessik {
namespace {

QWidget* g_panel = nullptr;

// An entry's row: the label keeps its path and acts on its own presses, enter
// and leave, each inside the failure boundary, before QLabel sees the event.
class EntryLabel : public QLabel {
public:
    EntryLabel(const QString& path, const QString& name, QWidget* parent) : QLabel(parent), path_(path) {
        setTextFormat(Qt::PlainText);  // a file may be named like markup: show it as it is
        setText(name);
    }

    // What sizeHint() gives, from one text layout where QLabel makes three (two
    // for its minimum size): measuring was most of a long list's start-up.
    // Invalid for the labels this cannot stand in for.
    QSize quick_size() const {
        const QString t = text();
        if (!row_valid_ || t != row_text_) {
            ensurePolished();  // as QLabel does: polishing may still change the font
            row_size_ = plain(t) ? fontMetrics().boundingRect(0, 0, 2000, 2000, text_flags(t), t).size() : QSize();
            row_text_ = t;
            row_valid_ = true;
        }
        return row_size_;
    }

protected:
    bool event(QEvent* e) override {
        switch (label_action(e)) {
        case LabelAction::left_press: guarded([this] { open(path_); }); break;
        case LabelAction::middle_press: guarded([this] { delete_entry(this, path_); }); break;
        case LabelAction::enter: guarded([this] { setText(path_); }); break;
        case LabelAction::leave: guarded([this] { setText(display_name(path_)); }); break;
        case LabelAction::none: break;
        }
        return QLabel::event(e);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) row_valid_ = false;
        QLabel::changeEvent(e);
    }

private:
    // The labels QLabel measures with one boundingRect: one line format, no frame,
    // margin, indent, wrapping, mnemonic or text control. Empty text it sizes otherwise.
    bool plain(const QString& t) const {
        const auto control = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
        return !t.isEmpty() && textFormat() != Qt::RichText &&
               (textFormat() == Qt::PlainText || !Qt::mightBeRichText(t)) && !wordWrap() && !buddy() &&
               !(textInteractionFlags() & control) && frameWidth() == 0 && margin() == 0 && indent() <= 0 &&
               contentsMargins().isNull() && minimumSize().isNull();
    }
    int text_flags(const QString& t) const {
        const auto direction = t.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        return (QStyle::visualAlignment(direction, alignment()) & ~(Qt::AlignVCenter | Qt::AlignHCenter)) |
               Qt::TextExpandTabs;
    }

    const QString path_;
    mutable QString row_text_;
    mutable QSize row_size_;
    mutable bool row_valid_ = false;
};

QSize row_size(const QLayoutItem* item) {
    if (const auto* label = dynamic_cast<const EntryLabel*>(item->widget())) {
        const QSize s = label->quick_size();
        if (s.isValid()) return s;
    }
    return item->sizeHint();
}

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
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) {
                const QSize row = row_size(item);
                s = QSize(qMax(s.width(), row.width()), s.height() + row.height());
            }
        return s;
    }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        int y = r.top();
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize s = row_size(item);
            // Straight to the widget: QWidgetItem would trim what sticks out on the left.
            QWidget* w = item->widget();
            const QRect g(r.left() + (r.width() - s.width()) / 2, y, s.width(), s.height());
            // Most rows stay put when one changes; setting them again costs more than comparing.
            if (g != w->geometry() || !w->testAttribute(Qt::WA_Moved) || !w->testAttribute(Qt::WA_Resized))
                w->setGeometry(g);
            y += s.height();
        }
    }

private:
    std::vector<QLayoutItem*> items_;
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

    g_panel = window.get();
    QObject::connect(window.get(), &QObject::destroyed, [] { g_panel = nullptr; });
    return window;
}

QWidget* panel() { return g_panel; }

QLabel* make_entry_label(const QString& path) {
    if (!g_panel) throw std::logic_error("no panel to put the label on");
    auto* label = new EntryLabel(path, display_name(path), g_panel);
    label->setCursor(Qt::PointingHandCursor);
    g_panel->layout()->addWidget(label);
    return label;
}

void Readxml() {
    for (const list::Entry& entry : list::read_entries())
        make_entry_label(QString::fromStdString(entry.file_path));
}

void open(const QString& path) { platform::shell_open(path); }

void delete_entry(QLabel* label, const QString& path) {
    label->hide();
    list::remove_path(path.toStdString());
}

void dragged_files(const platform::DropPayload& payload) {
    std::vector<QString> paths;
    paths.reserve(payload.size());
    for (const std::string& item : payload) paths.push_back(QString::fromStdString(gbk::decode(item)));
    // A label shown on a visible panel lays out the whole column again; shown
    // while the layout is off, the drop costs one layout however many it adds.
    QLayout* layout = g_panel ? g_panel->layout() : nullptr;
    const bool batch = layout && layout->isEnabled() && g_panel->isVisible();
    struct Resume {
        QLayout* layout;
        ~Resume() {
            if (!layout) return;
            layout->setEnabled(true);
            layout->invalidate();
        }
    } resume{batch ? layout : nullptr};
    if (batch) layout->setEnabled(false);
    for (const QString& path : paths) {
        QLabel* label = make_entry_label(path);
        if (batch) label->show();  // what the layout would do on the next turn of the event loop
        list::add_path(path.toStdString());
    }
}

}  // namespace vessik
