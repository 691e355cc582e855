#include "panel/column.h"

#include <QWidget>

namespace vessik {

QSize row_size(const QWidget* w) { return w->sizeHint().expandedTo(w->minimumSizeHint()); }

ColumnLayout::~ColumnLayout() {
    for (QLayoutItem* item : items_) delete item;
}

QLayoutItem* ColumnLayout::itemAt(int i) const {
    return i >= 0 && i < count() ? items_[static_cast<size_t>(i)] : nullptr;
}

QLayoutItem* ColumnLayout::takeAt(int i) {
    if (i < 0 || i >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<size_t>(i)];
    items_.erase(items_.begin() + i);
    return item;
}

QSize ColumnLayout::sizeHint() const {
    QSize s;
    for (QLayoutItem* item : items_) {
        const QSize row = row_size(item->widget());
        s = QSize(qMax(s.width(), row.width()), s.height() + row.height());
    }
    return s;
}

void ColumnLayout::setGeometry(const QRect& r) {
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

void ColumnLayout::reorder(const std::vector<EntryLabel*>& rows) {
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

}  // namespace vessik
