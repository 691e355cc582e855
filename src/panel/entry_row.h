#pragma once
// An entry's row: the label that shows a line's path and acts on its own presses,
// enter and leave, each inside the failure boundary, before QLabel sees the event.
// Rows are reused as lines move, so a row's path can change.

#include <QString>

#include "panel/key_line.h"

namespace vessik {

class EntryLabel : public KeyLine {
public:
    EntryLabel(const QString& path, QWidget* parent);
    ~EntryLabel() override;
    void set_path(const QString& path);
    // Off the panel for good: it acts on nothing more, even on an event sent to it straight.
    void retire();
    QString path() const override { return path_; }
    // The pointer is no longer on the line, whether or not Qt said so.
    void unhover();

protected:
    bool event(QEvent* e) override;

private:
    void show_name() override;

    QString path_;
    bool hovered_ = false;
    bool retired_ = false;
};

// The one line showing its path for the pointer, or null: a pointer can be on one line only.
EntryLabel* hovered_line();

}  // namespace vessik
