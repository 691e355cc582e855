#include <QApplication>
#include <QStyleHints>
#include <QWheelEvent>

#include "list/listfile.h"
#include "panel/accessibility.h"
#include "panel/key_line.h"
#include "panel/panel.h"
#include "panel_fixture.h"

using fixture::labels;
using fixture::Shell;
using fixture::WorkDir;

namespace {

// The wheel turned over p of the panel, by delta eighths of a degree (a notch is 120;
// a touchpad sends less at a time). Sent, an event reaches only its receiver, so it
// goes to the panel, where the window system's would arrive once the line under the
// pointer passed it on (the end-to-end tests turn a real wheel over the lines).
void wheel_at(QPoint p, int delta) {
    QWidget* panel = vessik::panel();
    QWheelEvent e(QPointF(p), QPointF(panel->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(panel, &e);
    WorkDir::settle();
}

int first_in_sight() { return int(vessik::line_of(labels()[0])); }

// The last line wholly in sight.
int last_in_sight() {
    int last = -1;
    for (QLabel* l : labels())
        if (l->isVisible() && l->geometry().bottom() < vessik::panel()->height()) last = int(vessik::line_of(l));
    return last;
}

QStringList hundred() {
    QStringList paths;
    for (int i = 1; i <= 100; ++i) paths << fixture::native(QString("/w/line %1").arg(i, 3, 10, QChar('0')));
    return paths;
}

int focused_line() {
    auto* focus = qobject_cast<QLabel*>(QApplication::focusWidget());
    return focus && labels().indexOf(focus) >= 0 ? int(vessik::line_of(focus)) : -1;
}

}  // namespace

class TestWheel : public QObject {
    Q_OBJECT
private slots:
    // A notch moves the column by the system's lines per notch; a touchpad's small
    // steps add up to the same; the wheel reaches line 100 and goes no further, and
    // back up to line 1 and no further.
    void the_wheel_moves_the_column_data() {
        QTest::addColumn<int>("step");  // eighths of a degree per event
        QTest::newRow("a wheel's notches") << 120;
        QTest::newRow("a touchpad's small steps") << 15;
    }
    void the_wheel_moves_the_column() {
        QFETCH(int, step);
        const int per_notch = QApplication::wheelScrollLines();
        WorkDir wd;
        const QStringList paths = hundred();
        wd.start(fixture::list_of(paths));
        const QPoint over = labels()[2]->geometry().center();
        const int fit = last_in_sight() + 1;
        QVERIFY(fit < 100);
        for (int i = 0; i < 120 / step; ++i) wheel_at(over, -step);
        QCOMPARE(first_in_sight(), per_notch);
        int notches = 1;
        while (last_in_sight() < 99) {
            QVERIFY2(notches < 100, "the wheel never reached line 100");
            for (int i = 0; i < 120 / step; ++i) wheel_at(over, -step);
            ++notches;
        }
        QCOMPARE(notches, (100 - fit + per_notch - 1) / per_notch);
        const int bottom = first_in_sight();
        wheel_at(over, -120);
        QCOMPARE(first_in_sight(), bottom);  // no further than the last line
        QCOMPARE(last_in_sight(), 99);
        for (int i = 0; i < notches + 2; ++i) wheel_at(over, 120);
        QCOMPARE(first_in_sight(), 0);
        QCOMPARE(fixture::slurp("default.xml"), fixture::list_of(paths));
    }

    // Lines brought into sight by the wheel open and go as any other.
    void lines_brought_into_sight_act() {
        WorkDir wd;
        Shell shell;
        QStringList names;
        for (int i = 1; i <= 100; ++i) names << QString("line %1.txt").arg(i, 3, 10, QChar('0'));
        QStringList paths = fixture::existing_files(names);
        wd.start(fixture::list_of(paths));
        for (int i = 0; i < 30; ++i) wheel_at(QPoint(130, 100), -120);
        const int last = last_in_sight();
        QCOMPARE(last, 99);
        QLabel* row = vessik::line_label(size_t(last));
        fixture::click_at(Qt::LeftButton, row->geometry().center());
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(paths[99])});
        fixture::click_at(Qt::MiddleButton, row->geometry().center());
        paths.removeLast();
        QCOMPARE(fixture::slurp("default.xml"), fixture::as_written(fixture::list_of(paths)));
        QCOMPARE(last_in_sight(), 98);
    }

    // Keyboard focus stays on its line while the wheel moves the column; taken out of
    // sight it is on no other line, and the next key brings it back and acts on it.
    void keyboard_focus_stays() {
        WorkDir wd;
        wd.start(fixture::list_of(hundred()));
        fixture::pointer_to(fixture::kOffLines);  // over the panel, on no line
        wd.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(wd.window.get()));
        QTest::keyClick(wd.window->windowHandle(), Qt::Key_Down);
        QTest::keyClick(wd.window->windowHandle(), Qt::Key_Down);
        WorkDir::settle();
        QCOMPARE(focused_line(), 2);
        wheel_at(fixture::kOffLines, -120);
        QCOMPARE(first_in_sight(), QApplication::wheelScrollLines());
        for (int i = 0; i < 5; ++i) wheel_at(fixture::kOffLines, -120);
        QVERIFY(first_in_sight() > 2);
        QCOMPARE(focused_line(), -1);  // on no line in sight
        // No line in sight is shown focused.
        for (QLabel* l : labels()) QVERIFY(!qobject_cast<vessik::KeyLine*>(l)->keyboard_focused());
        QTest::keyClick(wd.window->windowHandle(), Qt::Key_Down);
        WorkDir::settle();
        QCOMPARE(focused_line(), 3);
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), hundred()[3]);
        QCOMPARE(first_in_sight(), 2);  // its line came back at the top
        // Focus still in sight stays where it is.
        wheel_at(fixture::kOffLines, 120);
        QCOMPARE(first_in_sight(), 0);
        QCOMPARE(focused_line(), 3);
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), hundred()[3]);
    }
};

QTEST_MAIN(TestWheel)
#include "test_wheel.moc"
