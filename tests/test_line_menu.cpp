// A line's menu, from the keyboard.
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

class TestLineMenu : public QObject {
    Q_OBJECT
private slots:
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
};

QTEST_MAIN(TestLineMenu)
#include "test_line_menu.moc"
