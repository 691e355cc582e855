// The panel follows default.xml, whoever writes it, and says on the panel why a
// change did not happen.
#include <QAccessible>
#include <QEnterEvent>
#include <QPointer>
#include <QScopeGuard>

#include "list/listfile.h"
#include "panel/accessibility.h"
#include "panel/key_line.h"
#include "panel/notice.h"
#include "panel_fixture.h"
#include "text/gbk.h"

using fixture::enter;
using fixture::existing_files;
using fixture::labels;
using fixture::StderrCapture;
using fixture::texts;
using fixture::WorkDir;

namespace {
QString notice_text() {
    QLabel* n = vessik::shown_notice(*vessik::panel());
    return n ? n->text() : QString();
}
// What another program does: a new file renamed over the list, or a write into it.
void rewrite(const QByteArray& list, bool in_place) {
    if (in_place) return fixture::put("default.xml", list);
    fixture::put("new.xml", list);
    QFile::remove("default.xml");
    QVERIFY(QFile::rename("new.xml", "default.xml"));
}
vessik::platform::DropPayload payload(const QStringList& paths) {
    vessik::platform::DropPayload out;
    for (const QString& p : paths) out.push_back(vessik::gbk::encode(fixture::native(p).toStdString()));
    return out;
}

}  // namespace

class TestFollow : public QObject {
    Q_OBJECT
private slots:
    void another_writer_is_shown_data() {
        QTest::addColumn<QStringList>("now");
        QTest::addColumn<bool>("in_place");
        QTest::newRow("a line added, renamed over") << QStringList{"/a/1", "/a/2", "/a/3", "/a/new"} << false;
        QTest::newRow("a line added, written in place") << QStringList{"/a/1", "/a/2", "/a/3", "/a/new"} << true;
        QTest::newRow("lines removed and reordered") << QStringList{"/a/3", "/a/1"} << false;
        QTest::newRow("emptied") << QStringList{} << true;
    }
    // Every line then answers the pointer with its own path, also a line that
    // took the place of the one under the pointer.
    void another_writer_is_shown() {
        QFETCH(QStringList, now);
        QFETCH(bool, in_place);
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/a/1", "/a/2", "/a/3"})));
        // The pointer itself, not only an enter event: the row under it may change.
        QTest::mouseMove(labels()[0], QPoint(2, 2));
        // And off the panel again, so that the next test's panel starts without it.
        const auto away = qScopeGuard([] { QTest::mouseMove(vessik::panel(), QPoint(-100, -100)); });
        QTRY_COMPARE(labels()[0]->text(), fixture::native("/a/1"));
        rewrite(fixture::list_of(fixture::native_all(now)), in_place);
        // Found by the panel's own watch, however the file system dates files.
        QTRY_COMPARE_WITH_TIMEOUT(labels().size(), now.size(), 5000);
        QStringList expected;
        for (const QString& p : now) expected << QString(p).section('/', -1);
        if (!expected.isEmpty()) expected[0] = fixture::native(now[0]);  // the pointer is still over the top line
        QTRY_COMPARE_WITH_TIMEOUT(texts(), expected, 5000);
        QVERIFY(notice_text().isEmpty());
        if (now.size() < 2) return;
        QTest::mousePress(labels()[1], Qt::MiddleButton);
        now.removeAt(1);
        QCOMPARE(vessik::list::read_entries().size(), size_t(now.size()));
        QCOMPARE(labels().size(), now.size());
    }

    void an_unreadable_list_keeps_the_lines_and_refuses_changes_data() {
        QTest::addColumn<QByteArray>("broken");  // empty: the file is gone
        QTest::addColumn<QString>("reason");
        QTest::newRow("not well-formed") << QByteArray("<settings><Open") << "default.xml is not a valid list";
        QTest::newRow("gone") << QByteArray() << "cannot read default.xml";
    }
    void an_unreadable_list_keeps_the_lines_and_refuses_changes() {
        QFETCH(QByteArray, broken);
        QFETCH(QString, reason);
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/a/1", "/a/2"})));
        if (broken.isEmpty())
            QFile::remove("default.xml");
        else
            fixture::put("default.xml", broken);
        QByteArray err;
        {
            StderrCapture capture;
            vessik::follow_the_file();
            QVERIFY(notice_text().isEmpty());  // it may be a write in progress
            vessik::follow_the_file();
            err = capture.text();
        }
        QCOMPARE(texts(), (QStringList{"1", "2"}));
        QVERIFY2(notice_text().startsWith(reason), qPrintable(notice_text()));
        QCOMPARE(QString::fromUtf8(err).trimmed(), "Vessik: " + notice_text());
        QCOMPARE(QAccessible::queryAccessibleInterface(vessik::shown_notice(*wd.window))->text(QAccessible::Name),
                 notice_text());
        // Changes are refused with the reason, the file never written, the lines kept.
        const QByteArray before = fixture::slurp("default.xml");
        QTest::mousePress(labels()[0], Qt::MiddleButton);
        QCOMPARE(texts(), (QStringList{"1", "2"}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, vessik::dragged_files(payload({"/a/3"})));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, vessik::check_addable("/a/3"));
        QCOMPARE(fixture::slurp("default.xml"), before);
        QCOMPARE(texts(), (QStringList{"1", "2"}));
        // The sign lasts while the list stays unreadable, however long.
        QTest::qWait(vessik::kBriefNoticeMs + 500);
        QVERIFY(notice_text().startsWith(reason));
        // Readable again: picked up, the sign gone.
        fixture::put("default.xml", fixture::list_of(fixture::native_all({"/a/2", "/a/9"})));
        QTRY_COMPARE_WITH_TIMEOUT(texts(), (QStringList{"2", "9"}), 5000);
        QVERIFY(notice_text().isEmpty());
    }

    // Readable again, the list is followed at once: its notice goes then, not
    // seconds later, also when a refused change repeated it meanwhile, and
    // removals and drops are taken again.
    void a_list_that_reads_again_takes_changes_data() {
        QTest::addColumn<bool>("refused");  // a removal was tried while it did not read
        QTest::addColumn<bool>("by_watch");  // seen by the panel's own watch, not a look asked for here
        QTest::newRow("nothing tried meanwhile") << false << false;
        QTest::newRow("a removal refused meanwhile") << true << false;
        QTest::newRow("a removal refused meanwhile, seen by the watch") << true << true;
    }
    void a_list_that_reads_again_takes_changes() {
        QFETCH(bool, refused);
        QFETCH(bool, by_watch);
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/a/1", "/a/2"})));
        fixture::put("default.xml", "<settings><Open");
        {
            StderrCapture capture;
            vessik::follow_the_file();
            vessik::follow_the_file();
            if (refused) QTest::mousePress(labels()[0], Qt::MiddleButton);
        }
        QCOMPARE(texts(), (QStringList{"1", "2"}));
        QVERIFY(notice_text().startsWith("default.xml is not a valid list"));
        fixture::put("default.xml", fixture::list_of(fixture::native_all({"/a/1", "/a/2", "/a/3"})));
        if (by_watch)
            QTRY_COMPARE_WITH_TIMEOUT(texts(), (QStringList{"1", "2", "3"}), 5000);
        else
            vessik::follow_the_file();
        QCOMPARE(texts(), (QStringList{"1", "2", "3"}));
        QVERIFY2(notice_text().isEmpty(), qPrintable(notice_text()));
        QTest::mousePress(labels()[0], Qt::MiddleButton);
        vessik::dragged_files(payload({"/a/4", "/a/5"}));
        const QStringList now = fixture::native_all({"/a/2", "/a/3", "/a/4", "/a/5"});
        QCOMPARE(texts(), (QStringList{"2", "3", "4", "5"}));
        QCOMPARE(vessik::list::read_entries().size(), size_t(now.size()));
        QCOMPARE(QString::fromStdString(vessik::list::read_entries().back().file_path), now.back());
        QVERIFY(notice_text().isEmpty());
    }

    // The watch is on the file as it is now: after a rename over the list, a
    // write into the new file is seen too, and so on, each within moments.
    void every_change_in_a_row_is_shown() {
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/a/1"})));
        QStringList paths{"/a/1"};
        for (bool in_place : {false, true, false, false, true, true}) {
            paths << "/a/" + QString::number(paths.size() + 1);
            rewrite(fixture::list_of(fixture::native_all(paths)), in_place);
            // Sooner than the slow look a panel without a watch takes.
            QTRY_COMPARE_WITH_TIMEOUT(labels().size(), paths.size(), vessik::kSlowFollowMs - 500);
        }
        QVERIFY(notice_text().isEmpty());
    }

    // An editor writing the list in place empties it first: seen in that moment,
    // it is no failure, and the finished list is shown.
    void a_write_in_progress_is_not_a_failure() {
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/a/1", "/a/2"})));
        QByteArray err;
        {
            StderrCapture capture;
            for (const QByteArray& moment : {QByteArray(), QByteArray("<?xml version=\"1.0\"?>\n<settings>\n\t<Open")}) {
                fixture::put("default.xml", moment);
                vessik::follow_the_file();
                QCOMPARE(texts(), (QStringList{"1", "2"}));
                QVERIFY2(notice_text().isEmpty(), qPrintable(notice_text()));
            }
            fixture::put("default.xml", fixture::list_of(fixture::native_all({"/a/1", "/a/2", "/a/3"})));
            vessik::follow_the_file();
            err = capture.text();
        }
        QCOMPARE(texts(), (QStringList{"1", "2", "3"}));
        QVERIFY(notice_text().isEmpty());
        QCOMPARE(err, QByteArray());
        vessik::check_addable("/a/4");  // changes are not refused
    }

    // Its own rewrites do not make the panel read the list again: the rows, their
    // hover and the notice stay as they are.
    void own_rewrites_are_not_read_again() {
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/a/1", "/a/2"})));
        fixture::pointer_to(labels()[0]->geometry().center());
        const QPointer<QLabel> top = labels()[0];
        vessik::dragged_files(payload({"/a/3", "/a/4"}));
        // Removed as its Delete key would: a press there would take the pointer off line 1.
        static_cast<vessik::KeyLine*>(labels()[1])->remove_line();
        const QStringList after{fixture::native("/a/1"), "3", "4"};
        QCOMPARE(texts(), after);
        QTest::qWait(3 * vessik::kFollowMs);
        QCOMPARE(texts(), after);
        QCOMPARE(labels()[0], top.data());
        QVERIFY(notice_text().isEmpty());
    }

    // A failed change says why on the panel, in the words of its stderr line, to
    // screen readers too; a success says nothing. The notice lets the pointer
    // and drops through to the lines and the panel beneath.
    void failures_are_noticed() {
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/a/1", "/a/2", "/a/3"})));
        QTest::mousePress(labels()[2], Qt::MiddleButton);
        QVERIFY(notice_text().isEmpty());

        // Broken behind the panel's back, before its watch has looked.
        fixture::put("default.xml", "<settings><Open");
        QByteArray err;
        {
            StderrCapture capture;
            QTest::mousePress(labels()[0], Qt::MiddleButton);
            err = capture.text();
        }
        QCOMPARE(texts(), (QStringList{"1", "2"}));
        QVERIFY2(notice_text().startsWith("default.xml is not a valid list"), qPrintable(notice_text()));
        QCOMPARE(QString::fromUtf8(err).trimmed(), "Vessik: " + notice_text());
        QCOMPARE(QAccessible::queryAccessibleInterface(vessik::shown_notice(*wd.window))->text(QAccessible::Name),
                 notice_text());
        QLabel* notice = vessik::shown_notice(*wd.window);
        QVERIFY(notice->geometry().bottom() == wd.window->height() - 1);
        QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(wd.window->childAt(notice->geometry().center()) != notice);
        // Brief: gone after a few seconds, once the list reads again.
        fixture::put("default.xml", fixture::list_of(fixture::native_all({"/a/1", "/a/2"})));
        QTRY_VERIFY_WITH_TIMEOUT(notice_text().isEmpty(), vessik::kBriefNoticeMs + 5000);
    }
};

QTEST_MAIN(TestFollow)
#include "test_follow.moc"
