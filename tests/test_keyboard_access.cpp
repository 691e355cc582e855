#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include "list/listfile.h"
#include "panel/keyboard_access.h"
#include "panel/notice.h"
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
        {"Space", {Qt::Key_Space, Qt::NoModifier}},
        {"Delete", {Qt::Key_Delete, Qt::NoModifier}},
        {"Ctrl+Return", {Qt::Key_Return, Qt::ControlModifier}},
        {"Ctrl+Delete", {Qt::Key_Delete, Qt::ControlModifier}},
    };
    if (!keys.contains(name)) qFatal("no key %s", qPrintable(name));
    QTest::keyClick(vessik::panel()->windowHandle(), keys[name].first, keys[name].second);
    WorkDir::settle();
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
        QTest::newRow("the first Tab shows where focus is") << QStringList{"Tab"} << 0 << true << none;
        QTest::newRow("Tab goes down") << QStringList{"Tab", "Tab", "Tab"} << 2 << true << none;
        QTest::newRow("Tab wraps to the top") << QStringList{"Tab", "Tab", "Tab", "Tab"} << 0 << true << none;
        QTest::newRow("Shift+Tab wraps to the bottom") << QStringList{"Tab", "Shift+Tab"} << 2 << true << none;
        QTest::newRow("Down stops at the last line") << QStringList{"Tab", "Down", "Down", "Down"} << 2 << true << none;
        QTest::newRow("Up stops at the first line") << QStringList{"Tab", "Down", "Up", "Up"} << 0 << true << none;
        QTest::newRow("a first Return only shows focus") << QStringList{"Return"} << 0 << true << none;
        QTest::newRow("a first Delete only shows focus") << QStringList{"Delete"} << 0 << true << none;
        QTest::newRow("Return opens") << QStringList{"Tab", "Down", "Return"} << 1 << true << QList<int>{1};
        QTest::newRow("keypad Enter opens") << QStringList{"Tab", "Enter", "Enter"} << 0 << true << QList<int>{0, 0};
        QTest::newRow("Space opens") << QStringList{"Tab", "Shift+Tab", "Space"} << 2 << true << QList<int>{2};
        QTest::newRow("with Ctrl they are not ours") << QStringList{"Tab", "Ctrl+Return", "Ctrl+Delete"} << 0 << true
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
        if (marked) shown[focused] = paths[focused];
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
        key("Tab");
        for (int i = 0; i < row; ++i) key("Down");
        key("Delete");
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

    // The same failures as the presses, reported the same way (stderr, and the
    // panel's notice where a press shows one), the panel running on.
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

        // A Tab shows that focus first, then moves on. A line keyboard-focused when
        // another window takes over shows its mark again on return.
        key("Tab");
        QCOMPARE(labels()[0]->text(), paths[0]);
        key("Tab");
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
        key("Tab");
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
        QCOMPARE(window->childCount(), 4);
        const QStringList names{"report.txt", "report.txt", "a b.txt", folder};  // an empty name says its path
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface* line = window->child(i);
            QCOMPARE(line->object(), labels()[i]);
            QCOMPARE(line->role(), QAccessible::Button);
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
        QCOMPARE(window->child(0)->text(QAccessible::Name), QString("report.txt"));
        fixture::pointer_to(fixture::kOffLines);

        window->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(paths[1])});

        activate(wd.window.get());
        window->child(2)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QCOMPARE(focused_row(), 2);
        QVERIFY(window->child(2)->state().focused);

        window->child(0)->actionInterface()->doAction(vessik::remove_action());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WorkDir::settle();
        QCOMPARE(saved_paths(), paths.mid(1));
        QCOMPARE(fixture::in_sight(), (QStringList{"report.txt", "a b.txt", ""}));
        QCOMPARE(window->childCount(), 3);
        QCOMPARE(window->child(0)->text(QAccessible::Description), paths[1]);
        QCOMPARE(shell.opened.size(), 1);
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

    // A failure's notice is an alert: screen readers speak an alert as it shows.
    void notices_are_alerts() {
        WorkDir wd;
        wd.start(fixture::list_of({fixture::native("/n/a"), fixture::native("/n/b")}));
        QFile::remove("default.xml");
        activate(wd.window.get());
        key("Tab");
        key("Delete");
        QLabel* notice = vessik::shown_notice(*wd.window);
        QVERIFY(notice);
        QVERIFY2(notice->text().contains("default.xml"), qPrintable(notice->text()));
        QAccessibleInterface* alert = accessible(notice);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), notice->text());
        QCOMPARE(fixture::in_sight(), (QStringList{fixture::native("/n/a"), "b"}));  // the line stays, focus on it
        QCOMPARE(focused_row(), 0);
    }
};

QTEST_MAIN(TestKeyboardAccess)
#include "test_keyboard_access.moc"
