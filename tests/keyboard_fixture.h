#pragma once
// What the keyboard tests share: keys and letters as the window system delivers
// them, and what they look at afterwards.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include "list/listfile.h"
#include "panel/line_actions.h"
#include "panel_fixture.h"

namespace keyboard {

using fixture::labels;
using fixture::WorkDir;

// The panel shown and active, as after the user brings it to the front.
inline void activate(QWidget* window) {
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) qFatal("the panel never became the active window");
    WorkDir::settle();
}

// A key as the window system delivers it: to the window, which hands it to the focus.
inline void key(const QString& name) {
    static const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> keys{
        {"Tab", {Qt::Key_Tab, Qt::NoModifier}},
        {"Shift+Tab", {Qt::Key_Backtab, Qt::ShiftModifier}},
        {"Up", {Qt::Key_Up, Qt::NoModifier}},
        {"Down", {Qt::Key_Down, Qt::NoModifier}},
        {"Return", {Qt::Key_Return, Qt::NoModifier}},
        {"Enter", {Qt::Key_Enter, Qt::KeypadModifier}},
        {"KP_Delete", {Qt::Key_Delete, Qt::KeypadModifier}},
        {"Space", {Qt::Key_Space, Qt::NoModifier}},
        {"Delete", {Qt::Key_Delete, Qt::NoModifier}},
        {"Ctrl+Return", {Qt::Key_Return, Qt::ControlModifier}},
        {"Ctrl+Delete", {Qt::Key_Delete, Qt::ControlModifier}},
        {"Home", {Qt::Key_Home, Qt::NoModifier}},
        {"End", {Qt::Key_End, Qt::NoModifier}},
        {"PageUp", {Qt::Key_PageUp, Qt::NoModifier}},
        {"PageDown", {Qt::Key_PageDown, Qt::NoModifier}},
        {"Menu", {Qt::Key_Menu, Qt::NoModifier}},
        {"Shift+F10", {Qt::Key_F10, Qt::ShiftModifier}},
        {"Ctrl+V", {Qt::Key_V, Qt::ControlModifier}},
        {"Shift+Insert", {Qt::Key_Insert, Qt::ShiftModifier}},
    };
    if (!keys.contains(name)) qFatal("no key %s", qPrintable(name));
    QTest::keyClick(vessik::panel()->windowHandle(), keys[name].first, keys[name].second);
    WorkDir::settle();
}

// Letters typed, as the window system delivers them.
inline void type(const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(vessik::panel()->windowHandle(), c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
        WorkDir::settle();
    }
}

// The line focus is on, by its place in the list; -1 for none.
inline int focused_line() {
    auto* focus = qobject_cast<QLabel*>(QApplication::focusWidget());
    if (!focus || fixture::labels().indexOf(focus) < 0) return -1;
    return int(vessik::line_of(focus));
}

// The paths of lines named so, in the working directory.
inline QStringList lines_named(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out << fixture::native("/t/" + n);
    return out;
}

// How many lines of the panel's height a list needs to reach past its bottom edge.
inline int lines_that_fit() {
    WorkDir wd;
    wd.start(fixture::list_of({fixture::native("/s/probe")}));
    return 600 / labels()[0]->height();
}

// Whether text shows path: whole, or cut at the front where the panel is too narrow.
inline bool shows_path(const QString& text, const QString& path) {
    return text == path || (text.startsWith(QChar(0x2026)) && path.endsWith(text.mid(1)));
}

inline int focused_row() { return labels().indexOf(qobject_cast<QLabel*>(QApplication::focusWidget())); }

inline QStringList saved_paths() {
    QStringList out;
    for (const auto& e : vessik::list::read_entries()) out << QString::fromStdString(e.file_path);
    return out;
}

inline QAccessibleInterface* accessible(QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    if (!iface) qFatal("no accessible interface");
    return iface;
}


}  // namespace keyboard
