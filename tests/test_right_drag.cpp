#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <algorithm>

#include "list/listfile.h"
#include "panel/notice.h"
#include "panel/panel.h"
#include "panel_fixture.h"

using fixture::labels;
using fixture::Shell;
using fixture::WorkDir;

namespace {

QStringList named(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out << fixture::native("/r/" + n);
    return out;
}

QStringList saved_paths() {
    QStringList out;
    for (const auto& e : vessik::list::read_entries()) out << QString::fromStdString(e.file_path);
    return out;
}

QWindow* window() { return vessik::panel()->windowHandle(); }
QPoint centre_of(int row) { return labels()[row]->geometry().center(); }

void press_right(QPoint at) {
    fixture::pointer_to(at);
    QTest::mousePress(window(), Qt::RightButton, Qt::NoModifier, at);
    WorkDir::settle();
}
// The pointer to, the right button held, in small steps as a hand moves it.
void drag_to(QPoint from, QPoint to) {
    for (int i = 1; i <= 4; ++i) {
        const QPoint at = from + (to - from) * i / 4;
        QCursor::setPos(vessik::panel()->mapToGlobal(at));
        QTest::mouseMove(window(), at);
        WorkDir::settle();
    }
}
void release_right(QPoint at) {
    QTest::mouseRelease(window(), Qt::RightButton, Qt::NoModifier, at);
    WorkDir::settle();
}

// The lines' texts as the panel shows them, top down.
QStringList top_down() {
    QList<QLabel*> rows;
    for (QLabel* l : labels())
        if (l->isVisible()) rows << l;
    std::sort(rows.begin(), rows.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QStringList out;
    for (QLabel* l : rows) out << l->text();
    return out;
}

QFrame* mark() { return vessik::panel()->findChild<QFrame*>("vessik-move-mark"); }
QMenu* menu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

const QStringList kFive{"a", "b", "c", "d", "e"};

}  // namespace

class TestRightDrag : public QObject {
    Q_OBJECT
private slots:
    // A right-button drag from one line onto another puts it in that line's place;
    // while it is held a mark shows where, at the edge it would go in by.
    void a_right_drag_moves_the_line_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("mark_above");  // the mark at the top of the target, else its bottom
        QTest::newRow("down onto the fourth") << 1 << 3 << QStringList{"a", "c", "d", "b", "e"} << false;
        QTest::newRow("up onto the first") << 3 << 0 << QStringList{"d", "a", "b", "c", "e"} << true;
        QTest::newRow("onto the next") << 0 << 1 << QStringList{"b", "a", "c", "d", "e"} << false;
        QTest::newRow("down onto the last") << 2 << 4 << QStringList{"a", "b", "d", "e", "c"} << false;
        QTest::newRow("below the last line: to the bottom") << 0 << -1 << QStringList{"b", "c", "d", "e", "a"}
                                                            << false;
    }
    void a_right_drag_moves_the_line() {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(QStringList, after);
        QFETCH(bool, mark_above);
        WorkDir wd;
        Shell shell;
        wd.start(fixture::list_of(named(kFive)));
        const QPoint start = centre_of(from);
        const QPoint end = onto < 0 ? QPoint(130, 500) : centre_of(onto);
        const QRect target = labels()[onto < 0 ? 4 : onto]->geometry();
        press_right(start);
        QCOMPARE(mark(), nullptr);
        QVERIFY(!menu());  // the menu waits for the release
        // Less than the drag distance is no drag.
        const int nudge = QApplication::startDragDistance() - 1;
        QTest::mouseMove(window(), start + QPoint(0, nudge > 0 ? 1 : 0));
        WorkDir::settle();
        QVERIFY(!mark() || !mark()->isVisible());
        drag_to(start, end);
        QVERIFY(mark() && mark()->isVisible());
        QCOMPARE(mark()->width(), wd.window->width());
        if (mark_above)
            QCOMPARE(mark()->geometry().top(), target.top());
        else
            QCOMPARE(mark()->geometry().bottom(), target.bottom());
        QCOMPARE(saved_paths(), named(kFive));  // nothing before the release
        release_right(end);
        QCOMPARE(saved_paths(), named(after));
        QCOMPARE(mark(), nullptr);
        QVERIFY(!menu());
        QVERIFY(shell.opened.isEmpty());
        QStringList shown;
        for (size_t i = 0; i < vessik::line_count(); ++i) shown << vessik::line_path(i);
        QCOMPARE(shown, named(after));
        fixture::pointer_to(fixture::kOffLines);
        QCOMPARE(top_down(), after);  // where the eye sees them too
    }

    // Escape gives the drag up: the release moves nothing and opens no menu.
    void escape_gives_a_drag_up() {
        WorkDir wd;
        wd.start(fixture::list_of(named(kFive)));
        const vessik::list::Stamp stamp = vessik::list::stamp_of();
        press_right(centre_of(0));
        drag_to(centre_of(0), centre_of(3));
        QVERIFY(mark() && mark()->isVisible());
        QTest::keyClick(window(), Qt::Key_Escape);
        WorkDir::settle();
        QCOMPARE(mark(), nullptr);
        drag_to(centre_of(3), centre_of(4));  // the button still held: still nothing
        QCOMPARE(mark(), nullptr);
        release_right(centre_of(4));
        QVERIFY(!menu());
        QVERIFY(vessik::list::stamp_of() == stamp);
        // And the next drag works again.
        press_right(centre_of(0));
        drag_to(centre_of(0), centre_of(1));
        release_right(centre_of(1));
        QCOMPARE(saved_paths(), named({"b", "a", "c", "d", "e"}));
    }

    // A right press released without moving opens the menu, on the release; the
    // left press still opens the line and the middle press still removes it, each
    // on the press.
    void presses_still_do_what_they_did() {
        WorkDir wd;
        Shell shell;
        const QStringList paths = fixture::existing_files({"one.txt", "two.txt", "three.txt"});
        wd.start(fixture::list_of(paths));
        press_right(centre_of(1));
        QVERIFY(!menu());
        release_right(centre_of(1));
        QVERIFY(menu());
        QStringList names;
        for (QAction* a : menu()->actions()) names << a->text();
        QCOMPARE(names, (QStringList{"Open", "Remove", "", "Move up", "Move down", "Move to top", "Move to bottom"}));
        menu()->close();
        WorkDir::settle();
        fixture::pointer_to(centre_of(0));
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, centre_of(0));
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(paths[0])});
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, centre_of(0));
        const QPoint third = centre_of(2);
        fixture::pointer_to(third);
        QTest::mousePress(window(), Qt::MiddleButton, Qt::NoModifier, third);
        QCOMPARE(saved_paths(), paths.mid(0, 2));
        QTest::mouseRelease(window(), Qt::MiddleButton, Qt::NoModifier, third);
        WorkDir::settle();
        QCOMPARE(shell.opened.size(), 1);
    }

    // The list changes under a drag so that its line leaves the panel: the release
    // ends the drag and acts on nothing, and the next drag works.
    void a_drag_whose_line_goes_ends_on_the_release() {
        WorkDir wd;
        wd.start(fixture::list_of(named(kFive)));
        QPointer<QLabel> dragged = labels()[3];
        press_right(centre_of(3));
        drag_to(centre_of(3), centre_of(1));
        QVERIFY(mark());
        // Two new lines take the first two rows; the others, the dragged one among them, retire.
        fixture::put("default.xml", fixture::list_of(named({"x", "y"})));
        vessik::follow_the_file();
        WorkDir::settle();
        QVERIFY(dragged && dragged->isHidden());
        QTest::mouseRelease(dragged, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
        WorkDir::settle();
        QCOMPARE(mark(), nullptr);
        QVERIFY(!menu());
        QCOMPARE(saved_paths(), named({"x", "y"}));
        press_right(centre_of(0));
        drag_to(centre_of(0), centre_of(1));
        release_right(centre_of(1));
        QCOMPARE(saved_paths(), named({"y", "x"}));
    }

    // A drag the list cannot take puts the line back and says why.
    void a_failed_drag_puts_the_line_back() {
        WorkDir wd;
        wd.start(fixture::list_of(named(kFive)));
        press_right(centre_of(0));
        drag_to(centre_of(0), centre_of(2));
        QFile::remove("default.xml");
        release_right(centre_of(2));
        QStringList shown;
        for (size_t i = 0; i < vessik::line_count(); ++i) shown << vessik::line_path(i);
        QCOMPARE(shown, named(kFive));
        QLabel* told = vessik::shown_notice(*wd.window);
        QVERIFY(told);
        QVERIFY2(told->text().contains("default.xml"), qPrintable(told->text()));
        QCOMPARE(mark(), nullptr);
    }
};

QTEST_MAIN(TestRightDrag)
#include "test_right_drag.moc"
