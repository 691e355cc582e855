// Type-ahead: letters typed find a line by its name.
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

class TestTypeAhead : public QObject {
    Q_OBJECT
private slots:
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
};

QTEST_MAIN(TestTypeAhead)
#include "test_type_ahead.moc"
