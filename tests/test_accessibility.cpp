// What screen readers see of the window, its lines and its notices.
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

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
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

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
