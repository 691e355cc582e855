#include <QEnterEvent>
#include <QUrl>

#include "panel_fixture.h"

using fixture::labels;
using fixture::Shell;
using fixture::StderrCapture;
using fixture::texts;
using fixture::WorkDir;


namespace {
void enter(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}
QStringList existing_files(const QStringList& names) {
    QStringList paths;
    for (const QString& n : names) {
        fixture::put(n, "x");
        paths << fixture::native(QDir::current().absoluteFilePath(n));
    }
    return paths;
}
}  // namespace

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

    void hover_shows_the_full_path_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("a path") << fixture::native("/home/me/plan.xlsx") << "plan.xlsx";
        QTest::newRow("no separator") << "plan" << "plan";
        QTest::newRow("trailing separator") << fixture::native("/home/me/") << "";
    }
    void hover_shows_the_full_path() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/before", path, "/after"})));
        QLabel* label = labels()[1];
        enter(label);
        QCOMPARE(texts(), (QStringList{"before", path, "after"}));
        WorkDir::settle();
        QVERIFY(qAbs(label->geometry().center().x() - 130) <= 1);  // still centred at its new width
        leave(label);
        QCOMPARE(texts(), (QStringList{"before", name, "after"}));
    }

    void middle_press_removes_the_entry_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QByteArray>("after");
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        QTest::newRow("second of three") << QStringList{"/a/1", "/a/2", "/a/3"} << 1
                                         << head + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"/a/1\"/>\n"
                                                   "\t<OpenFile id=\"3\" FilePath=\"/a/3\"/>\n</settings>\n";
        QTest::newRow("a path listed twice goes from the file") << QStringList{"/a/x", "/a/y", "/a/x"} << 0
                                                                << head + "<settings>\n\t<OpenFile id=\"2\" "
                                                                          "FilePath=\"/a/y\"/>\n</settings>\n";
        QTest::newRow("the only one") << QStringList{"/a/1"} << 0 << head + "<settings/>\n";
    }
    void middle_press_removes_the_entry() {
        QFETCH(QStringList, paths);
        QFETCH(int, pressed);
        QFETCH(QByteArray, after);
        WorkDir wd;
        wd.start(fixture::list_of(paths));
        const QList<QLabel*> before = labels();
        QList<QRect> places;
        for (QLabel* l : before) places << l->geometry();
        QTest::mousePress(before[pressed], Qt::MiddleButton);
        WorkDir::settle();
        QCOMPARE(fixture::slurp("default.xml"), fixture::as_written(after));
        for (int i = 0; i < before.size(); ++i) {
            QCOMPARE(before[i]->isHidden(), i == pressed);  // only the pressed one, duplicates stay
            if (i > pressed) QCOMPARE(before[i]->geometry().top(), places[i - 1].top());  // moved up
        }
        QTest::mousePress(before[pressed], Qt::MiddleButton);  // pressing it again does nothing more
        QCOMPARE(fixture::slurp("default.xml"), fixture::as_written(after));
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
                                                   << "Vessik: cannot read default.xml: No such file or directory\n";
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
        QByteArray err;
        {
            StderrCapture capture;
            QTest::mousePress(label, remove ? Qt::MiddleButton : Qt::LeftButton);
            err = capture.text();
        }
        if (message.contains("%1")) message = message.arg(missing);
        QVERIFY2(err.startsWith(fixture::as_written(message.toUtf8())), err.constData());  // stderr is a text stream
        QCOMPARE(err.count('\n'), 1);
        QCOMPARE(fixture::slurp("default.xml"), file_before);
        QCOMPARE(label->isHidden(), remove);  // hidden first, whatever the rewrite does
        QVERIFY(shell.opened.isEmpty());
        // The next event is handled as usual.
        QTest::mousePress(labels()[0], Qt::LeftButton);
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(paths[0])});
    }
};

QTEST_MAIN(TestActions)
#include "test_actions.moc"
