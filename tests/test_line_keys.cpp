// A line's keys: moving focus between lines, opening and removing, the focus mark.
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
#include "keyboard_fixture.h"

using fixture::enter;
using fixture::existing_files;
using fixture::labels;
using fixture::Shell;
using fixture::StderrCapture;
using fixture::texts;
using fixture::WorkDir;
using namespace keyboard;

class TestLineKeys : public QObject {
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
};

QTEST_MAIN(TestLineKeys)
#include "test_line_keys.moc"
