#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include "list/listfile.h"
#include "panel/accessibility.h"
#include "panel/key_line.h"
#include "panel/notice.h"
#include "panel/panel.h"
#include "platform/drop_hook.h"
#include "panel_fixture.h"

using fixture::enter;
using fixture::existing_files;
using fixture::labels;
using fixture::Shell;
using fixture::StderrCapture;
using fixture::texts;
using fixture::WorkDir;

namespace {

// The panel shown and active, as after the user brings it to the front.
void activate(QWidget* window) {
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) qFatal("the panel never became the active window");
    WorkDir::settle();
}

// A key as the window system delivers it: to the window, which hands it to the focus.
void key(const QString& name) {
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
void type(const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(vessik::panel()->windowHandle(), c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
        WorkDir::settle();
    }
}

// The line focus is on, by its place in the list; -1 for none.
int focused_line() {
    auto* focus = qobject_cast<QLabel*>(QApplication::focusWidget());
    if (!focus || fixture::labels().indexOf(focus) < 0) return -1;
    return int(vessik::line_of(focus));
}

// The paths of lines named so, in the working directory.
QStringList lines_named(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out << fixture::native("/t/" + n);
    return out;
}

// How many lines of the panel's height a list needs to reach past its bottom edge.
int lines_that_fit() {
    WorkDir wd;
    wd.start(fixture::list_of({fixture::native("/s/probe")}));
    return 600 / labels()[0]->height();
}

// Whether text shows path: whole, or cut at the front where the panel is too narrow.
bool shows_path(const QString& text, const QString& path) {
    return text == path || (text.startsWith(QChar(0x2026)) && path.endsWith(text.mid(1)));
}

int focused_row() { return labels().indexOf(qobject_cast<QLabel*>(QApplication::focusWidget())); }

QStringList saved_paths() {
    QStringList out;
    for (const auto& e : vessik::list::read_entries()) out << QString::fromStdString(e.file_path);
    return out;
}

QAccessibleInterface* accessible(QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    if (!iface) qFatal("no accessible interface");
    return iface;
}

}  // namespace

class TestKeyboardAccess : public QObject {
    Q_OBJECT
private slots:
    void keys_move_between_lines_and_open_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("focused");
        QTest::addColumn<bool>("marked");  // focus shown: the whole path and the mark
        QTest::addColumn<QList<int>>("opened");
        const QList<int> none;
        QTest::newRow("activation focuses the first line, unseen") << QStringList{} << 0 << false << none;
        QTest::newRow("the first Tab moves on") << QStringList{"Tab"} << 1 << true << none;
        QTest::newRow("Tab goes down") << QStringList{"Tab", "Tab"} << 2 << true << none;
        QTest::newRow("Tab wraps to the top") << QStringList{"Tab", "Tab", "Tab"} << 0 << true << none;
        QTest::newRow("Shift+Tab wraps to the bottom") << QStringList{"Shift+Tab"} << 2 << true << none;
        QTest::newRow("Down stops at the last line") << QStringList{"Down", "Down", "Down"} << 2 << true << none;
        QTest::newRow("Up stops at the first line") << QStringList{"Down", "Up", "Up"} << 0 << true << none;
        QTest::newRow("the first Return opens the line announced") << QStringList{"Return"} << 0 << true
                                                                  << QList<int>{0};
        QTest::newRow("Return opens") << QStringList{"Down", "Return"} << 1 << true << QList<int>{1};
        // Keypad Enter is Orca's Where Am I: one that reaches the panel opens nothing.
        QTest::newRow("keypad Enter and Delete are the screen reader's")
            << QStringList{"Enter", "KP_Delete", "Enter"} << 0 << false << none;
        QTest::newRow("Space opens") << QStringList{"Shift+Tab", "Space"} << 2 << true << QList<int>{2};
        QTest::newRow("with Ctrl they are not ours") << QStringList{"Tab", "Ctrl+Return", "Ctrl+Delete"} << 1 << true
                                                     << none;
    }
    void keys_move_between_lines_and_open() {
        QFETCH(QStringList, keys);
        QFETCH(int, focused);
        QFETCH(bool, marked);
        QFETCH(QList<int>, opened);
        WorkDir wd;
        Shell shell;
        const QStringList paths = existing_files({"one.txt", "two.txt", "three.txt"});
        const QStringList names{"one.txt", "two.txt", "three.txt"};
        wd.start(fixture::list_of(paths));
        activate(wd.window.get());
        for (const QString& k : keys) key(k);
        QCOMPARE(focused_row(), focused);
        QStringList shown = names;
        if (marked) shown[focused] = shows_path(texts()[focused], paths[focused]) ? texts()[focused] : paths[focused];
        QCOMPARE(texts(), shown);
        QList<QUrl> urls;
        for (int row : opened) urls << QUrl::fromLocalFile(paths[row]);
        QCOMPARE(shell.opened, urls);
        QCOMPARE(fixture::slurp("default.xml"), fixture::list_of(paths));
    }

    // Delete does what a middle press does; focus stays in the removed line's
    // place, on the line moving up into it, or goes to the new last line.
    void delete_removes_the_focused_line_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("focus_after");
        QTest::newRow("the first") << 0 << 0;
        QTest::newRow("the middle") << 1 << 1;
        QTest::newRow("the last") << 2 << 1;
    }
    void delete_removes_the_focused_line() {
        QFETCH(int, row);
        QFETCH(int, focus_after);
        WorkDir wd;
        QStringList paths{fixture::native("/k/a"), fixture::native("/k/b"), fixture::native("/k/c")};
        wd.start(fixture::list_of(paths));
        activate(wd.window.get());
        for (int i = 0; i < row; ++i) key("Down");
        key("Delete");  // the first key acts
        paths.removeAt(row);
        QCOMPARE(saved_paths(), paths);
        QCOMPARE(focused_row(), focus_after);
        QStringList shown{"a", "b", "c"};
        shown.removeAt(row);
        shown[focus_after] = paths[focus_after];  // focus shown on it
        QCOMPARE(fixture::in_sight(), shown);
        key("Delete");  // and the next Delete takes that one
        paths.removeAt(focus_after);
        QCOMPARE(saved_paths(), paths);
        QCOMPARE(fixture::in_sight(), paths);
    }

    // The same failures as the presses, reported the same way (stderr and the
    // panel's notice), the panel running on.
    void key_failures_are_the_presses_failures_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("action");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("list_gone");
#ifndef _WIN32  // Windows' shell reports a missing item itself
        QTest::newRow("open a missing path") << "Return" << QAccessibleActionInterface::pressAction() << Qt::LeftButton
                                             << false;
#endif
        QTest::newRow("remove with the list gone") << "Delete" << vessik::remove_action() << Qt::MiddleButton << true;
    }
    void key_failures_are_the_presses_failures() {
        QFETCH(QString, keys);
        QFETCH(QString, action);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, list_gone);
        QStringList told;  // per way: stderr, then what the panel shows of it
        for (const QString way : {"press", "key", "action"}) {
            WorkDir wd;
            Shell shell;
            wd.start(fixture::list_of({fixture::native("/no such folder/gone.txt")}));
            if (list_gone) QFile::remove("default.xml");
            activate(wd.window.get());
            StderrCapture capture;
            if (way == "press") {
                QTest::mouseClick(labels()[0], button);
            } else if (way == "key") {
                key("Tab");
                key(keys);
            } else {
                accessible(labels()[0])->actionInterface()->doAction(action);
            }
            const QLabel* notice = vessik::shown_notice(*wd.window);
            told << QString::fromLocal8Bit(capture.text()) + " | " + (notice ? notice->text() : "no notice");
            QVERIFY(shell.opened.isEmpty());
        }
        QVERIFY(told[0].startsWith("Vessik: "));
        QVERIFY2(!told[0].endsWith("no notice"), qPrintable(told[0]));  // an open that fails shows it too
        QCOMPARE(told[1], told[0]);
        QCOMPARE(told[2], told[0]);
    }

    // The mark is drawn for keyboard focus alone; the mouse never moves focus
    // nor shows a mark; the path stays while the keyboard or the pointer asks for it.
    void the_mark_shows_for_keyboard_focus_alone() {
        WorkDir wd;
        const QStringList paths{fixture::native("/m/first"), fixture::native("/m/second"), fixture::native("/m/third")};
        wd.start(fixture::list_of(paths));
        QLabel* second = labels()[1];
        const QImage at_rest = second->grab().toImage();
        fixture::pointer_to(second->geometry().center());
        WorkDir::settle();
        const QImage hovered = second->grab().toImage();  // the whole path, no mark
        fixture::pointer_to(fixture::kOffLines);
        activate(wd.window.get());
        QCOMPARE(focused_row(), 0);
        QCOMPARE(second->grab().toImage(), at_rest);

        fixture::click_at(Qt::MiddleButton, labels()[2]->geometry().center());  // a press moves no focus
        QCOMPARE(focused_row(), 0);
        QCOMPARE(labels()[0]->text(), QString("first"));
        key("Tab");
        QCOMPARE(focused_row(), 1);
        QCOMPARE(second->text(), paths[1]);
        WorkDir::settle();
        const QImage marked = second->grab().toImage();
        QCOMPARE(marked.size(), hovered.size());
        QVERIFY(marked != hovered);

        // The pointer coming and going leaves the path of a focused line.
        fixture::pointer_to(second->geometry().center());
        fixture::pointer_to(fixture::kOffLines);
        QCOMPARE(second->text(), paths[1]);
        QCOMPARE(second->grab().toImage(), marked);

        // Focus given by other means than keys shows nothing.
        labels()[0]->setFocus(Qt::MouseFocusReason);
        WorkDir::settle();
        QCOMPARE(texts(), (QStringList{"first", "second"}));
        QCOMPARE(second->grab().toImage(), at_rest);
        QCOMPARE(labels()[0]->text(), QString("first"));

        // A Tab moves on from that focus. A line keyboard-focused when another
        // window takes over shows its mark again on return.
        key("Tab");
        QCOMPARE(labels()[0]->text(), QString("first"));
        QCOMPARE(second->text(), paths[1]);
        QWidget other;
        other.resize(50, 50);
        other.show();
        activate(&other);
        QCOMPARE(second->text(), QString("second"));
        activate(wd.window.get());
        QCOMPARE(QApplication::focusWidget(), second);
        QCOMPARE(second->text(), paths[1]);
        QCOMPARE(second->grab().toImage(), marked);
    }

    // A list longer than the panel: focus moving onto a line below the bottom
    // edge, or above the top, brings it wholly into sight; the lines keep their
    // order and the list stays as it is.
    void focus_brings_lines_into_sight_data() {
        QTest::addColumn<QString>("forward");
        QTest::addColumn<QString>("back");
        QTest::newRow("Down and Up") << "Down" << "Up";
        QTest::newRow("Tab and Shift+Tab") << "Tab" << "Shift+Tab";
    }
    void focus_brings_lines_into_sight() {
        QFETCH(QString, forward);
        QFETCH(QString, back);
        WorkDir wd;
        wd.start(fixture::list_of({fixture::native("/s/probe")}));
        const int fit = 600 / labels()[0]->height();
        wd.window.reset();
        QStringList names, paths;
        for (int i = 0; i < fit + 6; ++i) {
            names << QString("line %1").arg(i);
            paths << fixture::native("/s/" + names.last());
        }
        wd.start(fixture::list_of(paths));
        activate(wd.window.get());
        auto check = [&](int line) {
            auto* focus = qobject_cast<QLabel*>(QApplication::focusWidget());
            QVERIFY(focus);
            QCOMPARE(vessik::line_of(focus), size_t(line));
            QCOMPARE(focus->text(), paths[line]);
            QVERIFY(focus->geometry().top() >= 0 && focus->geometry().bottom() < wd.window->height());
            const int first = int(vessik::line_of(labels()[0]));
            QStringList expected = names.mid(first, fixture::in_sight().size());
            expected[line - first] = paths[line];
            QCOMPARE(fixture::in_sight(), expected);
        };
        for (int line = 1; line < paths.size(); ++line) {
            key(forward);
            check(line);
        }
        QCOMPARE(int(vessik::line_of(labels()[0])) > 0, true);  // the column moved
        key(forward);  // past the last line: Down stays, Tab goes round to the top
        check(forward == "Tab" ? 0 : int(paths.size()) - 1);
        if (forward == "Tab") key(back);  // and Shift+Tab round to the bottom
        for (int line = int(paths.size()) - 2; line >= 0; --line) {
            key(back);
            check(line);
        }
        QCOMPARE(vessik::line_of(labels()[0]), size_t(0));
        QCOMPARE(fixture::slurp("default.xml"), fixture::list_of(paths));
    }

    void screen_readers_see_the_window_and_its_lines() {
        WorkDir wd;
        Shell shell;
        QDir().mkdir("x");
        const QString folder = fixture::native(QDir::currentPath() + "/x/");
        const QStringList paths{fixture::native("/r/report.txt"), existing_files({"x/report.txt"})[0],
                                fixture::native("/r/a b.txt"), folder};
        wd.start(fixture::list_of(paths));

        QAccessibleInterface* window = accessible(wd.window.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QString("Vessik"));
        QCOMPARE(window->childCount(), 1);
        QAccessibleInterface* list = window->child(0);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->parent(), window);
        QCOMPARE(window->indexOfChild(list), 0);
        QCOMPARE(list->childCount(), 4);
        const QStringList names{"report.txt", "report.txt", "a b.txt", folder};  // an empty name says its path
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface* line = list->child(i);
            QCOMPARE(line->object(), labels()[i]);
            QCOMPARE(line->role(), QAccessible::ListItem);
            QCOMPARE(line->parent(), list);
            QCOMPARE(list->indexOfChild(line), i);
            QCOMPARE(line->text(QAccessible::Name), names[i]);
            QCOMPARE(line->text(QAccessible::Description), paths[i]);
            QVERIFY(line->state().focusable);
            QAccessibleActionInterface* actions = line->actionInterface();
            QVERIFY(actions);
            QCOMPARE(actions->actionNames().mid(0, 2),
                     (QStringList{QAccessibleActionInterface::pressAction(), vessik::remove_action()}));
            QCOMPARE(actions->keyBindingsForAction(vessik::remove_action()), QStringList{"Delete"});
        }
        // The name stays what the line shows at rest while hover or focus shows the path.
        fixture::pointer_to(labels()[0]->geometry().center());
        QCOMPARE(labels()[0]->text(), paths[0]);
        QCOMPARE(list->child(0)->text(QAccessible::Name), QString("report.txt"));
        const QPoint at = wd.window->mapToGlobal(labels()[2]->geometry().center());
        QCOMPARE(list->childAt(at.x(), at.y()), list->child(2));
        fixture::pointer_to(fixture::kOffLines);

        list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(paths[1])});

        activate(wd.window.get());
        list->child(2)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QCOMPARE(focused_row(), 2);
        QVERIFY(list->child(2)->state().focused);

        list->child(0)->actionInterface()->doAction(vessik::remove_action());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WorkDir::settle();
        QCOMPARE(saved_paths(), paths.mid(1));
        QCOMPARE(fixture::in_sight(), (QStringList{"report.txt", "a b.txt", ""}));
        QCOMPARE(list->childCount(), 3);
        QCOMPARE(list->child(0)->text(QAccessible::Description), paths[1]);
        QCOMPARE(shell.opened.size(), 1);

        // The notice is the window's, beside the list, not an item of it.
        QFile::remove("default.xml");
        key("Delete");
        QLabel* notice = vessik::shown_notice(*wd.window);
        QVERIFY(notice);
        QCOMPARE(window->childCount(), 2);
        QCOMPARE(window->child(0), list);
        QCOMPARE(window->child(1)->object(), notice);
        QCOMPARE(window->indexOfChild(window->child(1)), 1);
        QCOMPARE(list->childCount(), 3);
    }

    // A screen reader tells a line's position and the count ("3 of 500") from
    // the list's items: every line is one, in list order, whether in sight or
    // not, and the focused line is the item at its place in the whole list.
    void the_list_holds_every_line_at_its_place_data() {
        QTest::addColumn<int>("extra");  // lines past those that fit; none: a list of five
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("from");  // where the focused line is counted from: top, fit (a panel's height), end
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("role");
        const int list = QAccessible::List;
        QTest::newRow("a short list: the third of five") << 0 << QStringList{"Down", "Down"} << "top" << 2 << list;
        QTest::newRow("a long list: its last line") << 40 << QStringList{"End"} << "end" << 0 << list;
        QTest::newRow("a long list: past the bottom edge") << 40 << QStringList{"PageDown", "Down", "Down"} << "fit" << 2
                                                           << list;
        QTest::newRow("a long list: back up from the end") << 40 << QStringList{"End", "PageUp", "Up"} << "end"
                                                           << -1 - lines_that_fit() << list;
        // Past what a screen reader counts one by one: a group, its lines still placed.
        const int past = 1000 + 1 - lines_that_fit();  // by its value: a screen reader's cost at 1,000 lines
        QTest::newRow("the most lines a list holds") << past - 1 << QStringList{"End"} << "end" << 0 << list;
        QTest::newRow("one line more: a group") << past << QStringList{"End", "Up"} << "end" << -1
                                                << int(QAccessible::Grouping);
    }
    void the_list_holds_every_line_at_its_place() {
        QFETCH(int, extra);
        QFETCH(QStringList, keys);
        QFETCH(QString, from);
        QFETCH(int, offset);
        QFETCH(int, role);
        const int fit = lines_that_fit();
        const int count = extra ? fit + extra : 5;
        const int want = (from == "top" ? 0 : from == "fit" ? fit : count - 1) + offset;
        QStringList paths;
        for (int i = 0; i < count; ++i) paths << fixture::native(QString("/l/n%1").arg(i, 4, 10, QChar('0')));
        WorkDir wd;
        wd.start(fixture::list_of(paths));
        activate(wd.window.get());
        for (const QString& k : keys) key(k);
        QAccessibleInterface* window = accessible(wd.window.get());
        QAccessibleInterface* list = window->child(0);
        QCOMPARE(int(list->role()), role);
        QCOMPARE(list->childCount(), count);
        QAccessibleInterface* focus = accessible(QApplication::focusWidget());
        QCOMPARE(focused_line(), want);
        QCOMPARE(focus->parent(), list);
        QCOMPARE(list->indexOfChild(focus), want);
        QCOMPARE(list->child(want), focus);
        int rows = 0;
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface* line = list->child(i);
            QVERIFY2(line && line->isValid(), qPrintable(QString("line %1").arg(i)));
            QCOMPARE(line->role(), QAccessible::ListItem);
            QCOMPARE(line->parent(), list);
            QCOMPARE(list->indexOfChild(line), i);
            QCOMPARE(line->text(QAccessible::Name), QString("n%1").arg(i, 4, 10, QChar('0')));
            QCOMPARE(line->text(QAccessible::Description), paths[i]);
            QCOMPARE(list->child(i), line);  // the same object when asked again
            if (line->object()) {
                QCOMPARE(vessik::line_of(qobject_cast<QLabel*>(line->object())), size_t(i));
                ++rows;
            } else {
                QVERIFY(line->state().offscreen);
            }
        }
        QCOMPARE(rows, labels().size());
        // The count follows the list as it changes.
        key("Delete");
        QCOMPARE(list->childCount(), count - 1);
        QCOMPARE(list->indexOfChild(accessible(QApplication::focusWidget())), focused_line());
        QCOMPARE(window->childCount(), 1);
    }

    // The actions of a row taken off the panel (the last one, as lines move up) do nothing, as its presses.
    void a_removed_rows_actions_do_nothing() {
        WorkDir wd;
        Shell shell;
        const QStringList paths = existing_files({"a.txt", "b.txt"});
        wd.start(fixture::list_of(paths));
        QLabel* last = labels()[1];
        QAccessibleInterface* line = accessible(last);
        line->actionInterface()->doAction(vessik::remove_action());
        QVERIFY(last->isHidden());
        QCOMPARE(saved_paths(), paths.mid(0, 1));
        fixture::put("default.xml", fixture::list_of(paths));
        line->actionInterface()->doAction(vessik::remove_action());
        line->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(fixture::slurp("default.xml"), fixture::list_of(paths));
        QVERIFY(shell.opened.isEmpty());
    }

    // Home and End, PageUp and PageDown (a panel's height of lines) reach
    // lines far off, bringing them into sight.
    void keys_reach_far_lines_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("line");  // an expression of n (the count) and p (a page)
        QTest::newRow("End goes to the last") << QStringList{"End"} << "n-1";
        QTest::newRow("Home goes to the first") << QStringList{"End", "Home"} << "0";
        QTest::newRow("PageDown goes a page down") << QStringList{"PageDown"} << "p";
        QTest::newRow("PageDown twice") << QStringList{"PageDown", "PageDown"} << "2p";
        QTest::newRow("PageDown stops at the last") << QStringList{"End", "PageDown"} << "n-1";
        QTest::newRow("PageUp goes a page up") << QStringList{"End", "PageUp"} << "n-1-p";
        QTest::newRow("PageUp stops at the first") << QStringList{"Down", "PageUp"} << "0";
    }
    void keys_reach_far_lines() {
        QFETCH(QStringList, keys);
        QFETCH(QString, line);
        const int page = lines_that_fit();
        QStringList paths;
        for (int i = 0; i < 3 * page + 5; ++i) paths << fixture::native(QString("/f/n%1").arg(i, 3, 10, QChar('0')));
        const int n = int(paths.size());
        const QHash<QString, int> lines{{"n-1", n - 1}, {"0", 0}, {"p", page}, {"2p", 2 * page}, {"n-1-p", n - 1 - page}};
        WorkDir wd;
        wd.start(fixture::list_of(paths));
        activate(wd.window.get());
        for (const QString& k : keys) key(k);
        const int expected = lines[line];
        QCOMPARE(focused_line(), expected);
        auto* focus = qobject_cast<QLabel*>(QApplication::focusWidget());
        QCOMPARE(focus->text(), paths[expected]);
        QVERIFY(focus->geometry().top() >= 0 && focus->geometry().bottom() < wd.window->height());
        QCOMPARE(fixture::slurp("default.xml"), fixture::list_of(paths));
    }

    // As in file managers: letters typed in quick succession go to the next line
    // whose name starts with them; one letter again goes on to the next such
    // line; a pause starts over.
    void type_ahead_finds_a_line_by_its_name_data() {
        QTest::addColumn<QString>("typed");  // "|" is a pause
        QTest::addColumn<int>("line");
        QTest::newRow("a letter") << "b" << 1;
        QTest::newRow("the same letter again goes on") << "bb" << 2;
        QTest::newRow("and on, past a line of another letter") << "bbbb" << 5;
        QTest::newRow("and round to the top") << "bbbbb" << 1;
        QTest::newRow("two letters") << "bl" << 3;
        QTest::newRow("in any case") << "BE" << 2;
        QTest::newRow("a space in a name") << "b c" << 5;
        QTest::newRow("no line of that name stays") << "z" << 0;
        QTest::newRow("letters that no name starts with stay") << "bc" << 1;
        QTest::newRow("a pause starts over") << "b|c" << 4;
        QTest::newRow("the focused line's own letter goes to the next one") << "a" << 6;
    }
    void type_ahead_finds_a_line_by_its_name() {
        QFETCH(QString, typed);
        QFETCH(int, line);
        const QStringList names{"apple.txt", "Banana.txt", "berry.txt", "blueberry.txt", "cherry.txt", "b c.txt", "avocado"};
        WorkDir wd;
        wd.start(fixture::list_of(lines_named(names)));
        activate(wd.window.get());
        const QStringList parts = typed.split('|');
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) QTest::qWait(vessik::kTypeAheadMs + 100);  // the pause itself
            type(parts[i]);
        }
        QCOMPARE(focused_line(), line);
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), lines_named({names[line]})[0]);
    }

    // Letters that still begin the focused line's name keep it: among bar, bard and
    // barn, "bar" is bar.
    void type_ahead_keeps_a_line_its_letters_begin_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("line");
        QTest::newRow("b") << "b" << 1;
        QTest::newRow("ba") << "ba" << 1;
        QTest::newRow("bar") << "bar" << 1;
        QTest::newRow("bard") << "bard" << 2;
        QTest::newRow("barn") << "barn" << 3;
    }
    void type_ahead_keeps_a_line_its_letters_begin() {
        QFETCH(QString, typed);
        QFETCH(int, line);
        WorkDir wd;
        wd.start(fixture::list_of(lines_named({"apple", "bar", "bard", "barn"})));
        activate(wd.window.get());
        type(typed);
        QCOMPARE(focused_line(), line);
    }

    // The Menu key, Shift+F10 and a right press open a menu of Open and Remove
    // for the focused line, or the line pressed.
    void a_menu_opens_or_removes_a_line_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("choice");
        for (const QString how : {"Menu", "Shift+F10", "right press"})
            for (const QString choice : {"Open", "Remove"})
                QTest::newRow(qPrintable(how + ", " + choice)) << how << choice;
    }
    void a_menu_opens_or_removes_a_line() {
        QFETCH(QString, how);
        QFETCH(QString, choice);
        WorkDir wd;
        Shell shell;
        const QStringList paths = existing_files({"a.txt", "b.txt", "c.txt"});
        wd.start(fixture::list_of(paths));
        activate(wd.window.get());
        if (how == "right press") {
            fixture::click_at(Qt::RightButton, labels()[1]->geometry().center());
        } else {
            key("Down");
            key(how);
        }
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList names;
        for (QAction* a : menu->actions()) names << a->text();
        QCOMPARE(names, (QStringList{"Open", "Remove", "", "Move up", "Move down", "Move to top", "Move to bottom"}));
        // As a menu does: it closes, then the action is triggered.
        QAction* chosen = menu->actions()[choice == "Open" ? 0 : 1];
        menu->close();
        chosen->trigger();
        WorkDir::settle();
        if (choice == "Open") {
            QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(paths[1])});
            QCOMPARE(saved_paths(), paths);
        } else {
            QVERIFY(shell.opened.isEmpty());
            QCOMPARE(saved_paths(), (QStringList{paths[0], paths[2]}));
        }
    }

    // A choice acts on the line the menu was opened for: when a hand edit puts
    // another entry in its place meanwhile, the choice does nothing.
    void a_menus_choice_acts_on_its_own_line_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("Open") << "Open";
        QTest::newRow("Remove") << "Remove";
    }
    void a_menus_choice_acts_on_its_own_line() {
        QFETCH(QString, choice);
        WorkDir wd;
        Shell shell;
        const QStringList paths = existing_files({"a.txt", "b.txt", "c.txt"});
        const QStringList edited = {paths[0], existing_files({"x.txt"})[0], paths[2]};
        wd.start(fixture::list_of(paths));
        activate(wd.window.get());
        key("Down");
        key("Menu");
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        fixture::put("default.xml", fixture::list_of(edited));
        vessik::follow_the_file();
        WorkDir::settle();
        QCOMPARE(labels()[1]->property("text").toString(), QString("x.txt"));
        QAction* chosen = menu->actions()[choice == "Open" ? 0 : 1];
        menu->close();
        chosen->trigger();
        WorkDir::settle();
        QVERIFY(shell.opened.isEmpty());
        QCOMPARE(saved_paths(), edited);
    }

    // Focus is on an entry, not a row: a hand edit of the list keeps it on the
    // same entry while it is listed, else on the line now in its place; the next
    // Delete takes what the user chose.
    void focus_stays_with_its_entry_data() {
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("focused");
        QTest::newRow("an entry added at the top") << QStringList{"x", "a", "b", "c", "d", "e"} << "c";
        QTest::newRow("an entry above it removed") << QStringList{"a", "c", "d", "e"} << "c";
        QTest::newRow("it moved to the top") << QStringList{"c", "a", "b", "d", "e"} << "c";
        QTest::newRow("it removed: the line in its place") << QStringList{"a", "b", "d", "e"} << "d";
        QTest::newRow("it and all below removed: the new last") << QStringList{"a"} << "a";
        QTest::newRow("entries enough added above to push it past the edge")
            << QStringList{"many", "a", "b", "c", "d", "e"} << "c";
    }
    void focus_stays_with_its_entry() {
        QFETCH(QStringList, after);
        QFETCH(QString, focused);
        QStringList more;
        if (after.first() == "many") {
            after.removeFirst();
            for (int i = 0; i < lines_that_fit() + 3; ++i) more << QString("m%1").arg(i);
            after = more + after;
        }
        WorkDir wd;
        wd.start(fixture::list_of(lines_named({"a", "b", "c", "d", "e"})));
        activate(wd.window.get());
        key("Down");
        key("Down");
        QCOMPARE(focused_line(), 2);
        fixture::put("default.xml", fixture::list_of(lines_named(after)));
        vessik::follow_the_file();
        WorkDir::settle();
        auto* focus = qobject_cast<QLabel*>(QApplication::focusWidget());
        QVERIFY(focus);
        QCOMPARE(focused_line(), int(after.indexOf(focused)));
        QCOMPARE(focus->text(), lines_named({focused})[0]);  // focus shown on it
        QVERIFY(focus->isVisible() && focus->geometry().bottom() < wd.window->height());
        key("Delete");
        after.removeOne(focused);
        QCOMPARE(saved_paths(), lines_named(after));
    }

    // Each focus move lands on another object, so that a screen reader, which
    // ignores focus given again to the object that has it, speaks each line:
    // after a Delete, and past the bottom edge.
    void each_focus_move_lands_on_another_object() {
        QStringList paths;
        const int fit = lines_that_fit();
        for (int i = 0; i < fit + 3; ++i) paths << fixture::native(QString("/o/n%1").arg(i, 3, 10, QChar('0')));
        WorkDir wd;
        wd.start(fixture::list_of(paths));
        activate(wd.window.get());
        for (int i = 0; i < fit + 2; ++i) {
            QPointer<QWidget> was = QApplication::focusWidget();
            key("Down");
            QCOMPARE(focused_line(), i + 1);
            QVERIFY2(QApplication::focusWidget() != was,
                     qPrintable(QString("Down to line %1 stayed on the same object").arg(i + 1)));
        }
        key("Up");
        QPointer<QWidget> was = QApplication::focusWidget();
        key("Delete");
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), paths[fit + 2]);  // moved up into its place
        QVERIFY(QApplication::focusWidget() != was);
    }

    // A focused path wider than the panel is cut at the front, so its end, the
    // name, stays in sight; one that fits shows whole.
    void a_long_focused_path_shows_its_end_data() {
        QTest::addColumn<int>("folders");
        QTest::newRow("it fits") << 1;
        QTest::newRow("wider than the panel") << 40;
    }
    void a_long_focused_path_shows_its_end() {
        QFETCH(int, folders);
        QString path;
        for (int i = 0; i < folders; ++i) path += fixture::native(QString("/folder%1").arg(i));
        path += fixture::native("/the end.txt");
        WorkDir wd;
        wd.start(fixture::list_of({path, fixture::native("/e/other")}));
        activate(wd.window.get());
        key("Down");
        key("Up");
        QLabel* line = labels()[0];
        const QString shown = line->text();
        QVERIFY2(shown.endsWith(fixture::native("/the end.txt")), qPrintable(shown));
        QVERIFY(line->fontMetrics().horizontalAdvance(shown) <= wd.window->width());
        QVERIFY(line->geometry().left() >= 0 && line->geometry().right() < wd.window->width());
        QCOMPARE(shown == path, folders == 1);
        QCOMPARE(accessible(line)->text(QAccessible::Description), path);  // a screen reader has it whole
    }

    // An empty panel says how to add to it; the hint is no line and goes with the first one.
    void an_empty_panel_says_how_to_add() {
        WorkDir wd;
        wd.start(fixture::list_of({fixture::native("/h/only")}));
        auto hint = [&] {
            auto* h = wd.window->findChild<QLabel*>("vessik-empty-hint");
            return h && h->isVisible() ? h : nullptr;
        };
        QVERIFY(!hint());
        activate(wd.window.get());
        key("Delete");
        QVERIFY(hint());
        QVERIFY2(hint()->text().contains("Drop files here"), qPrintable(hint()->text()));
        QVERIFY(hint()->text().contains("Ctrl+V"));
        QVERIFY(labels().isEmpty() || fixture::in_sight().isEmpty());
        QVERIFY(wd.window->rect().contains(hint()->geometry()));
        // Focus goes to the hint, so a screen reader speaks it, and stays there on Tab.
        QCOMPARE(QApplication::focusWidget(), hint());
        QCOMPARE(accessible(hint())->text(QAccessible::Name), hint()->text());
        key("Tab");
        QCOMPARE(QApplication::focusWidget(), hint());
        vessik::dragged_files({fixture::native("/h/again").toStdString()});
        QVERIFY(!hint());
        QCOMPARE(fixture::in_sight(), QStringList{"again"});
        QCOMPARE(focused_row(), 0);  // the hint's focus goes to the line that takes its place
    }

    // Ctrl+V and Shift+Insert add the files on the clipboard as a drop of them
    // would: the same checks and refusals, one save.
    void a_paste_of_files_adds_them_as_a_drop_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("notice");
        const QList<QUrl> two{QUrl::fromLocalFile("/p/a b.txt"), QUrl::fromLocalFile(QString::fromUtf8("/p/文件"))};
        // What was added is said, for a screen reader to speak.
        QTest::newRow("Ctrl+V") << "Ctrl+V" << two << QStringList{"old", "a b.txt", QString::fromUtf8("文件")}
                                << "2 files added";
        QTest::newRow("Shift+Insert") << "Shift+Insert" << two
                                      << QStringList{"old", "a b.txt", QString::fromUtf8("文件")} << "2 files added";
        QTest::newRow("one file") << "Ctrl+V" << QList<QUrl>{QUrl::fromLocalFile("/p/one")}
                                  << QStringList{"old", "one"} << "1 file added";
        QTest::newRow("no files: refused") << "Ctrl+V" << QList<QUrl>{} << QStringList{"old"}
                                           << "nothing to add: the clipboard holds no files";
        QTest::newRow("a web link: refused") << "Ctrl+V" << QList<QUrl>{QUrl("https://example.org/x")}
                                             << QStringList{"old"} << "nothing to add";
        QTest::newRow("a name the list cannot hold refuses them all")
            << "Ctrl+V" << QList<QUrl>{QUrl::fromLocalFile("/p/ok"), QUrl::fromLocalFile(QString::fromUtf8("/p/€"))}
            << QStringList{"old"} << "cannot add " + fixture::native(QString::fromUtf8("/p/€")) +
                                                QString::fromUtf8(": its name holds the character € (U+20AC), which has no code in GBK");
    }
    void a_paste_of_files_adds_them_as_a_drop() {
        QFETCH(QString, keys);
        QFETCH(QList<QUrl>, urls);
        QFETCH(QStringList, shown);
        QFETCH(QString, notice);
        WorkDir wd;
        wd.start(fixture::list_of({fixture::native("/p/old")}));
        int saves = 0;
        vessik::platform::install_drop_hook(*wd.window, vessik::check_addable,
                                            [&](const vessik::platform::DropPayload& payload) {
                                                ++saves;
                                                vessik::dragged_files(payload);
                                            });
        auto* mime = new QMimeData;
        if (urls.isEmpty())
            mime->setText("/p/a");
        else
            mime->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(mime);
        activate(wd.window.get());
        {
            StderrCapture capture;
            key(keys);
        }
        QCOMPARE(texts(), shown);
        QCOMPARE(saves, shown.size() > 1 ? 1 : 0);
        const QLabel* told = vessik::shown_notice(*wd.window);
        if (notice.isEmpty()) {
            QVERIFY(!told);
        } else {
            QVERIFY(told);
            QVERIFY2(told->text().startsWith(notice), qPrintable(told->text()));
        }
    }

    // A failure's notice is a notification: screen readers speak one as it shows.
    void notices_are_notifications() {
        WorkDir wd;
        wd.start(fixture::list_of({fixture::native("/n/a"), fixture::native("/n/b")}));
        QFile::remove("default.xml");
        activate(wd.window.get());
        key("Delete");
        QLabel* notice = vessik::shown_notice(*wd.window);
        QVERIFY(notice);
        QVERIFY2(notice->text().contains("default.xml"), qPrintable(notice->text()));
        QAccessibleInterface* told = accessible(notice);
        QCOMPARE(told->role(), QAccessible::Notification);
        QCOMPARE(told->text(QAccessible::Name), notice->text());
        QCOMPARE(fixture::in_sight(), (QStringList{fixture::native("/n/a"), "b"}));  // the line stays, focus on it
        QCOMPARE(focused_row(), 0);
    }
};

QTEST_MAIN(TestKeyboardAccess)
#include "test_keyboard_access.moc"
