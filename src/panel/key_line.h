#pragma once
// A line of the panel as the keyboard reaches it: its keys, type-ahead and menu.

#include <QElapsedTimer>
#include <QLabel>
#include <QString>
#include <cstddef>

namespace vessik {

// A line of the panel as the keyboard reaches it. Tab and Shift+Tab, Down and
// Up go from line to line in list order, bringing lines past the edges into
// sight; Home and End, PageUp and PageDown (a panel's height) go further, and
// letters typed go to the next line whose name starts with them. Return or
// Space opens it, Delete removes it, through the same calls as the presses; the
// Menu key or Shift+F10 opens a menu of them and the moves; Ctrl+Shift+Up, Down,
// Home and End move the line a place up or down, to the top or the bottom. While focus came from the keyboard the line shows its whole path
// and a focus mark; the focus Qt hands the first line as the window is
// activated shows neither until a key is pressed, and that key acts on it.
class KeyLine : public QLabel {
    Q_OBJECT
public:
    explicit KeyLine(QWidget* parent);

    virtual QString path() const = 0;
    // The line's two actions, each inside the failure boundary: the same for a
    // press, a key and a screen reader.
    void open_line();
    void remove_line();
    // Moves the line by places (down when positive; kToTheEnd for the ends).
    void move_line(std::ptrdiff_t by);
    // A small menu of the two actions, at global position at.
    void open_menu(const QPoint& at);
    // Focus from the keyboard: the mark is drawn and the whole path shows, so
    // hover's leave must not put the name back.
    bool keyboard_focused() const { return marked_; }
    // What the line shows while keyboard-focused: its path, cut at the front
    // when wider than the panel.
    QString focus_text() const;

protected:
    // What the line shows when neither hover nor keyboard focus asks for the path.
    virtual void show_name() = 0;
    // Every text a line shows goes through here rather than setText (see the .cpp).
    void show_text(const QString& text);

    bool event(QEvent* e) override;

    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    void reveal();
    void move_focus(bool next, bool wrap);
    void focus_line(size_t to, Qt::FocusReason reason);
    void type_ahead(const QString& typed);

    bool marked_ = false;
    bool mark_on_return_ = false;  // focus left with the window, not for another line
    QString typed_;  // type-ahead's letters so far
    QElapsedTimer typed_timer_;
};

// How long type-ahead waits for the next letter before it starts over.
inline constexpr int kTypeAheadMs = 1000;

}  // namespace vessik
