#pragma once
// Keys and screen readers: a line that takes keyboard focus, and what assistive
// technology learns of the lines and the window through Qt's accessibility.

#include <QLabel>
#include <memory>
#include <QString>

namespace vessik {

// A line of the panel as the keyboard reaches it. Tab and Shift+Tab, Down and
// Up go from line to line in list order, bringing lines past the edges into
// sight; Return or Space opens it, Delete removes it, through the same calls as
// the presses. While focus came from the keyboard the line shows its whole path
// and a focus mark; the focus Qt hands the first line as the window is
// activated shows neither until a key is pressed.
class KeyLine : public QLabel {
    Q_OBJECT
public:
    explicit KeyLine(QWidget* parent);

    virtual QString path() const = 0;
    // The line's two actions, each inside the failure boundary: the same for a
    // press, a key and a screen reader.
    void open_line();
    void remove_line();
    // Focus from the keyboard: the mark is drawn and the whole path shows, so
    // hover's leave must not put the name back.
    bool keyboard_focused() const { return marked_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // What the line shows when neither hover nor keyboard focus asks for the path.
    virtual void show_name() = 0;

    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void reveal();
    void move_focus(bool next, bool wrap);

    bool marked_ = false;
    bool mark_on_return_ = false;  // focus left with the window, not for another line
    QSize plain_hint(bool minimum) const;
    mutable std::unique_ptr<QLabel> plain_;
};

// The name a screen reader gives a line: what the line shows at rest.
QString accessible_name(const QString& path);

// Installs, once, the accessibility of the panel's parts: lines as buttons with
// open and remove actions, the panel as a window. Before any is asked for.
void install_accessibility();

// The name of the remove action, beside QAccessibleActionInterface::pressAction().
QString remove_action();

}  // namespace vessik
