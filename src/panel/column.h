#pragma once
// The panel's column of rows and how it lays them out.

#include <QLayout>
#include <vector>

#include "panel/entry_row.h"

namespace vessik {

// The room a row takes: its own size hint, whether or not it has been shown yet.
QSize row_size(const QWidget* w);

// One column from the top, each item at the width its text needs and centred.
// Unlike the box layouts it neither squeezes items that do not fit nor asks the
// window to grow: text wider than the panel is cut at both edges, and items
// past the bottom are out of sight.
class ColumnLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ColumnLayout() override;
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& r) override;
    EntryLabel* row(int i) const { return static_cast<EntryLabel*>(items_[static_cast<size_t>(i)]->widget()); }
    // Puts the rows in this order at the top, the others after them.
    void reorder(const std::vector<EntryLabel*>& rows);

private:
    std::vector<QLayoutItem*> items_;
};

}  // namespace vessik
