#include <QAccessible>
#include <QEnterEvent>
#include <QPointer>
#include <QUrl>

#include "list/listfile.h"
#include "panel_fixture.h"
#include "text/gbk.h"
#include "worded.h"

using fixture::enter;
using fixture::existing_files;
using fixture::labels;
using fixture::Shell;
using fixture::StderrCapture;
using fixture::texts;
using fixture::WorkDir;



class TestActions : public QObject {
    Q_OBJECT
private slots:
    void left_press_opens_that_labels_path() {
        WorkDir wd;
        Shell shell;
        const QStringList paths = existing_files({"one.txt", "two words #2.txt", "文档.txt"});
        wd.start(fixture::list_of(paths));
        QTest::mousePress(labels()[0], Qt::LeftButton);
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(paths[0])});
        QTest::mousePress(labels()[2], Qt::LeftButton);
        QCOMPARE(shell.opened.last(), QUrl::fromLocalFile(paths[2]));
        QCOMPARE(fixture::native(shell.opened.last().toLocalFile()), paths[2]);
        // Every press acts, the second press of a double press too; release, right button and hover do not.
        shell.opened.clear();
        // A real double press arrives as press, release, double-click, release.
        QTest::mouseClick(labels()[1], Qt::LeftButton);
        QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(labels()[1], &second);
        QTest::mouseRelease(labels()[1], Qt::LeftButton);
        QTest::mouseClick(labels()[1], Qt::RightButton);
        enter(labels()[1]);
        QCOMPARE(shell.opened, (QList<QUrl>{QUrl::fromLocalFile(paths[1]), QUrl::fromLocalFile(paths[1])}));
        QCOMPARE(fixture::slurp("default.xml"), fixture::list_of(paths));
    }

    // Through the window, twice: a line keeps its size and its actions once hovered,
    // an empty name too.
    void lines_answer_the_pointer_data() {
        QTest::addColumn<QString>("file");  // made in the working directory; empty: the directory itself
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QString>("name");
        QTest::newRow("a path") << "plan.xlsx" << true << "plan.xlsx";
        QTest::newRow("no separator") << "plan" << false << "plan";
        QTest::newRow("trailing separator: an empty line") << "" << true << "";
    }
    void lines_answer_the_pointer() {
        QFETCH(QString, file);
        QFETCH(bool, absolute);
        QFETCH(QString, name);
        WorkDir wd;
        Shell shell;
        if (!file.isEmpty()) fixture::put(file, "x");
        const QString path = !absolute ? file : fixture::native(QDir::currentPath() + "/" + file);
        const QString before = fixture::native("/before"), after = fixture::native("/after");
        wd.start(fixture::list_of({before, path, after}));
        QLabel* label = labels()[1];
        const QSize size = label->size();
        QLabel plain(name);  // a label of the toolkit's own with the same text
        plain.setFont(label->font());
        QCOMPARE(size, plain.sizeHint());
        for (int round = 0; round < 2; ++round) {
            fixture::pointer_to(label->geometry().center());
            QCOMPARE(texts(), (QStringList{"before", path, "after"}));
            WorkDir::settle();
            QVERIFY(qAbs(label->geometry().center().x() - 130) <= 1);  // still centred at its new width
            fixture::pointer_to(fixture::kOffLines);
            QCOMPARE(texts(), (QStringList{"before", name, "after"}));
            WorkDir::settle();
            QCOMPARE(label->size(), size);
        }
        fixture::click_at(Qt::LeftButton, label->geometry().center());
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        fixture::click_at(Qt::MiddleButton, label->geometry().center());
        fixture::pointer_to(fixture::kOffLines);
        QCOMPARE(fixture::in_sight(), (QStringList{"before", "after"}));
        QCOMPARE(fixture::slurp("default.xml"),
                 fixture::as_written(fixture::list_of({before, after}).replace("id=\"2\"", "id=\"3\"")));
    }

    // The pointer stays still while the line under it goes: the next one moves up
    // under it and shows its path, as hover does; moving off shows its name again.
    void the_line_moving_under_the_pointer_shows_its_path() {
        WorkDir wd;
        const QStringList paths{fixture::native("/a/1"), fixture::native("/a/2"), fixture::native("/a/3")};
        wd.start(fixture::list_of(paths));
        const QPoint at = labels()[0]->geometry().center();
        fixture::pointer_to(at);
        QCOMPARE(texts(), (QStringList{paths[0], "2", "3"}));
        fixture::click_at(Qt::MiddleButton, at);
        QCOMPARE(fixture::in_sight(), (QStringList{paths[1], "3"}));
        fixture::pointer_to(fixture::kOffLines);
        QCOMPARE(fixture::in_sight(), (QStringList{"2", "3"}));
        fixture::pointer_to(labels()[1]->geometry().center());  // hover goes on working
        QCOMPARE(fixture::in_sight(), (QStringList{"2", paths[2]}));
        fixture::pointer_to(at);
        QCOMPARE(fixture::in_sight(), (QStringList{paths[1], "3"}));
        fixture::click_at(Qt::MiddleButton, at);  // the press acts on the line now there
        QCOMPARE(fixture::in_sight(), (QStringList{paths[2]}));
    }

    // A list longer than the panel: lines past the bottom edge are out of sight;
    // a taller panel, removals and drops bring them in, in list order, and each
    // line in sight is there for screen readers with its text.
    void lines_below_the_edge_come_into_sight() {
        WorkDir wd;
        QStringList names, paths;
        wd.start(fixture::list_of({fixture::native("/d/probe")}));
        const int h = labels()[0]->height();
        const int fit = (600 + h - 1) / h;  // the last one cut by the bottom edge
        for (int i = 0; i < fit + 4; ++i) {
            names << QString("line %1").arg(i);
            paths << fixture::native("/d/" + names.last());
        }
        wd.window.reset();
        wd.start(fixture::list_of(paths));
        auto expect = [&](const QStringList& lines) {
            QCOMPARE(fixture::in_sight(), lines);
            QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(wd.window.get());
            QAccessibleInterface* list = panel->child(0);
            QCOMPARE(list->role(), QAccessible::List);
            QStringList heard;
            for (int i = 0; i < list->childCount(); ++i) {
                QAccessibleInterface* child = list->child(i);
                if (!child->state().invisible && child->rect().intersects(panel->rect())) heard << child->text(QAccessible::Name);
            }
            QCOMPARE(heard, lines);
        };
        expect(names.mid(0, fit));

        wd.window->resize(260, 600 + 2 * h);
        WorkDir::settle();
        expect(names.mid(0, fit + 2));
        wd.window->resize(260, 600);
        WorkDir::settle();
        expect(names.mid(0, fit));

        // Dropped onto a full panel, below the lines still out of sight.
        vessik::dragged_files({vessik::gbk::encode(fixture::native("/d/dropped 1").toStdString()),
                               vessik::gbk::encode(fixture::native("/d/dropped 2").toStdString())});
        WorkDir::settle();
        expect(names.mid(0, fit));
        names << "dropped 1" << "dropped 2";
        paths << fixture::native("/d/dropped 1") << fixture::native("/d/dropped 2");

        // Removals from the top and the middle bring them up.
        for (int row : {0, 0, 3, 0, 7}) {
            fixture::click_at(Qt::MiddleButton, labels()[row]->geometry().center());
            fixture::pointer_to(fixture::kOffLines);
            names.removeAt(row);
            paths.removeAt(row);
            expect(names.mid(0, fit));
        }
        QCOMPARE(names.size(), fit + 1);
        QCOMPARE(names.last(), QString("dropped 2"));
        for (int i = 0; i < 2; ++i) {
            fixture::click_at(Qt::MiddleButton, labels()[0]->geometry().center());
            names.removeAt(0);
            paths.removeAt(0);
        }
        fixture::pointer_to(fixture::kOffLines);
        expect(names);  // all of them, with room below the last

        // With room below, a drop lands in sight at once.
        vessik::dragged_files({vessik::gbk::encode(fixture::native("/d/dropped 3").toStdString())});
        QCOMPARE(texts().last(), QString("dropped 3"));
        QVERIFY(labels().last()->isVisible());
        WorkDir::settle();
        names << "dropped 3";
        expect(names.mid(0, fit));
        QStringList saved;
        for (const auto& e : vessik::list::read_entries()) saved << QString::fromStdString(e.file_path);
        QCOMPARE(saved, paths << fixture::native("/d/dropped 3"));
    }

    // Brought into sight, a line below the edge moves the column up: the lines
    // keep their order, the list stays as it is, and the top comes back.
    void a_line_below_the_edge_is_brought_into_sight() {
        WorkDir wd;
        QStringList names, paths;
        for (int i = 0; i < 80; ++i) {
            names << QString("line %1").arg(i);
            paths << fixture::native("/d/" + names.last());
        }
        wd.start(fixture::list_of(paths));
        const QByteArray list = fixture::slurp("default.xml");
        const int fit = fixture::in_sight().size();
        QVERIFY(fit < 80);
        QCOMPARE(vessik::line_count(), size_t(80));
        QLabel* last = vessik::line_into_sight(79);
        WorkDir::settle();
        QCOMPARE(last->text(), names[79]);
        QVERIFY(last->geometry().bottom() < wd.window->height());
        QCOMPARE(vessik::line_of(last), size_t(79));
        const QStringList seen = fixture::in_sight();
        QCOMPARE(seen.last(), names[79]);
        QCOMPARE(seen, names.mid(80 - seen.size()));
        QCOMPARE(vessik::line_into_sight(80), nullptr);
        QLabel* first = vessik::line_into_sight(0);
        WorkDir::settle();
        QCOMPARE(first->text(), names[0]);
        QCOMPARE(fixture::in_sight(), names.mid(0, fit));
        QCOMPARE(fixture::slurp("default.xml"), list);
    }

    void middle_press_removes_the_entry_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QByteArray>("after");
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        QTest::newRow("second of three") << QStringList{"/a/1", "/a/2", "/a/3"} << 1
                                         << head + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"/a/1\"/>\n"
                                                   "\t<OpenFile id=\"3\" FilePath=\"/a/3\"/>\n</settings>\n";
        QTest::newRow("a path listed twice goes from the file and the panel")
            << QStringList{"/a/x", "/a/y", "/a/x"} << 0
            << head + "<settings>\n\t<OpenFile id=\"2\" FilePath=\"/a/y\"/>\n</settings>\n";
        QTest::newRow("the only one") << QStringList{"/a/1"} << 0 << head + "<settings/>\n";
    }
    // The panel then shows what the file holds, lines below moved up into the places above.
    void middle_press_removes_the_entry() {
        QFETCH(QStringList, paths);
        QFETCH(int, pressed);
        QFETCH(QByteArray, after);
        WorkDir wd;
        wd.start(fixture::list_of(paths));
        QList<QRect> places;
        for (QLabel* l : labels()) places << l->geometry();
        QTest::mousePress(labels()[pressed], Qt::MiddleButton);
        WorkDir::settle();
        QCOMPARE(fixture::slurp("default.xml"), fixture::as_written(after));
        QStringList left;
        for (const auto& e : vessik::list::read_entries()) left << vessik::display_name(QString::fromStdString(e.file_path));
        QCOMPARE(fixture::in_sight(), left);
        for (int i = 0; i < labels().size(); ++i) QCOMPARE(labels()[i]->geometry().top(), places[i].top());
    }

    void failures_leave_the_panel_running_data() {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QByteArray>("list_now");
        QTest::addColumn<QString>("message");
#ifndef _WIN32  // Windows' shell reports a missing item itself, and the stand-in shell here takes anything
        QTest::newRow("open a missing path") << false << QByteArray() << "Vessik: cannot open %1: no such file or folder\n";
#endif
        QTest::newRow("remove with a malformed list") << true << QByteArray("<settings><Open")
                                                      << "Vessik: default.xml is not a valid list: ";
        QTest::newRow("remove with the list gone") << true << QByteArray("<gone>")
                                                   << "Vessik: cannot read default.xml: " + missing_file_reason() + "\n";
    }
    void failures_leave_the_panel_running() {
        QFETCH(bool, remove);
        QFETCH(QByteArray, list_now);
        QFETCH(QString, message);
        WorkDir wd;
        Shell shell;
        const QString missing = fixture::native(QDir::current().absoluteFilePath("gone.txt"));
        const QStringList paths = existing_files({"here.txt"}) << missing;
        wd.start(fixture::list_of(paths));
        if (list_now == "<gone>")
            QFile::remove("default.xml");
        else if (!list_now.isEmpty())
            fixture::put("default.xml", list_now);
        const QByteArray file_before = fixture::slurp("default.xml");
        QLabel* label = labels()[1];
        const QRect place = label->geometry();
        QByteArray err;
        {
            StderrCapture capture;
            QTest::mousePress(label, remove ? Qt::MiddleButton : Qt::LeftButton);
            err = capture.text();
        }
        if (message.contains("%1")) message = message.arg(missing);
        // The capture file takes stderr's place in binary mode, so no line end is translated there.
        QVERIFY2(QByteArray(err).replace("\r\n", "\n").startsWith(message.toUtf8()), err.constData());
        QCOMPARE(err.count('\n'), 1);
        QCOMPARE(fixture::slurp("default.xml"), file_before);
        // A removal that could not be saved puts the line back in its place.
        QCOMPARE(texts(), (QStringList{"here.txt", "gone.txt"}));
        QVERIFY(!labels()[1]->isHidden());
        QCOMPARE(labels()[1]->geometry(), place);
        QVERIFY(shell.opened.isEmpty());
        // The next event is handled as usual.
        QTest::mousePress(labels()[0], Qt::LeftButton);
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(paths[0])});
    }
};

QTEST_MAIN(TestActions)
#include "test_actions.moc"
