#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "panel/notice.h"
#include "panel_fixture.h"
#include "list/listfile.h"
#include "text/gbk.h"

using fixture::labels;
using fixture::texts;
using fixture::WorkDir;
using Payload = QList<QByteArray>;

namespace {
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
// Paths are spelled with '/' here, as bytes: GBK or UTF-8, neither of which holds that byte in a character.
QByteArray native_bytes(QByteArray path) { return path.replace('/', static_cast<char>(vessik::kSeparator.unicode())); }
// Builds the exact line the list is expected to hold. The path goes in without XML escaping, so
// the rows use paths that need none.
QByteArray entry(int id, const QByteArray& path) {
    return "\t<OpenFile id=\"" + QByteArray::number(id) + "\" FilePath=\"" + native_bytes(path) + "\"/>\n";
}
// Encoding throws for a character GBK lacks, so this suits only rows whose text is meant to be
// accepted.
QByteArray gbk(const QString& text) { return QByteArray::fromStdString(vessik::gbk::encode(text.toStdString())); }
// The bytes are passed on without being encoded or checked, which is what lets a row carry
// sequences that are not valid GBK.
vessik::platform::DropPayload payload_of(const Payload& items) {
    vessik::platform::DropPayload out;
    for (const QByteArray& i : items) out.push_back(native_bytes(i).toStdString());
    return out;
}
}  // namespace

// Links as the sending program wrote them, as a drop from another program hands them over.
class RawLinks : public QMimeData {
public:
    // setUrls() would hand out links escaped Qt's way. Keeping the bytes lets a row spell a bare
    // "#" or a stray "%" just as another program might.
    explicit RawLinks(QByteArray raw) : raw_(std::move(raw)) {}
    QStringList formats() const override { return {"text/uri-list"}; }
    bool hasFormat(const QString& f) const override { return f == "text/uri-list"; }

protected:
    // The bytes are returned whatever type Qt asks for, which leaves splitting and parsing them to
    // the receiving side. Other formats get an invalid QVariant, in line with hasFormat().
    QVariant retrieveData(const QString& f, QMetaType) const override {
        return f == "text/uri-list" ? QVariant(raw_) : QVariant();
    }

private:
    QByteArray raw_;
};

class TestDrop : public QObject {
    Q_OBJECT
private slots:
    void dragged_files_adds_data() {
        QTest::addColumn<QByteArray>("before");  // empty: no list file
        QTest::addColumn<Payload>("payload");
        QTest::addColumn<QStringList>("shown");  // the labels after the drop
        QTest::addColumn<QByteArray>("after");   // empty: no list file
        QTest::addColumn<bool>("fails");
        // Two entries with ids 1 and 3: the count + 1 is 3, which is already taken, so the rows
        // built on this list show that ids may repeat.
        const QByteArray one_three = kHead + "<settings>\n" + entry(1, "/a") + entry(3, "/b") + "</settings>\n";
        QTest::newRow("three paths onto an empty list")
            << kHead + "<settings/>\n" << Payload{"/d/1.txt", "/d/2", "3"} << QStringList{"1.txt", "2", "3"}
            << kHead + "<settings>\n" + entry(1, "/d/1.txt") + entry(2, "/d/2") + entry(3, "3") + "</settings>\n"
            << false;
        // chopped(12) cuts off "</settings>" and its line end, 11 + 1 bytes, so that the new entry
        // can be put before a fresh closing tag.
        QTest::newRow("new id is the count + 1, even if taken")
            << one_three << Payload{"/c"} << QStringList{"a", "b", "c"}
            << one_three.chopped(12) + entry(3, "/c") + "</settings>\n" << false;
        // There is no search for duplicates: /a keeps its entry with id 1 and gets a second one
        // with id 3.
        QTest::newRow("a listed path is added again")
            << one_three << Payload{"/a"} << QStringList{"a", "b", "a"}
            << one_three.chopped(12) + entry(3, "/a") + "</settings>\n" << false;
        // The payload is GBK but the expected entry is UTF-8, as the list's XML header declares,
        // so this row fails if the bytes are stored without conversion.
        QTest::newRow("GBK Chinese shown and stored as the same characters")
            << kHead + "<settings/>\n" << Payload{gbk(QString::fromUtf8("/用户/文档/计划·表—1.xlsx"))}
            << QStringList{QString::fromUtf8("计划·表—1.xlsx")}
            << kHead + "<settings>\n" + entry(1, "/用户/文档/计划·表—1.xlsx") + "</settings>\n" << false;
        // A label shows what follows the last separator, here nothing. The entry must still be
        // added with its full path.
        QTest::newRow("a path ending in the separator")
            << kHead + "<settings/>\n" << Payload{"/mnt/"} << QStringList{""}
            << kHead + "<settings>\n" + entry(1, "/mnt/") + "</settings>\n" << false;
        // The bad item stands between two good ones, so the row catches both keeping what came
        // before it and carrying on after it.
        QTest::newRow("one invalid item stops the whole drop")
            << one_three << Payload{"/ok", "/bad\x80", "/ok2"} << QStringList{"a", "b"} << one_three << true;
        // 0xB5 can begin a two-byte character, but the path ends before its second byte.
        QTest::newRow("a lone lead byte stops the whole drop")
            << one_three << Payload{"/ok", "/bad\xB5"} << QStringList{"a", "b"} << one_three << true;
        // Before and after are the same bytes here, so the file must not even be rewritten with
        // other line ends.
        QTest::newRow("an empty drop adds nothing") << one_three << Payload{} << QStringList{"a", "b"} << one_three
                                                    << false;
        // A drop that cannot be saved shows none of its lines.
        QTest::newRow("list gone: no line, no file made")
            << QByteArray() << Payload{"/x/1", "/x/2"} << QStringList{"a", "b"} << QByteArray() << true;
        QTest::newRow("list broken: no line, file kept")
            << QByteArray("<settings>") << Payload{"/x/1", "/x/2"} << QStringList{"a", "b"}
            << QByteArray("<settings>") << true;
    }
    void dragged_files_adds() {
        QFETCH(QByteArray, before);
        QFETCH(Payload, payload);
        QFETCH(QStringList, shown);
        QFETCH(QByteArray, after);
        QFETCH(bool, fails);
        WorkDir wd;
        // Start-up always sees a good list; what the drop finds is set afterwards.
        const bool starts_empty = before.startsWith(kHead + "<settings/>");
        // Start-up gets a list in the fixture's own form with the same two labels, a and b, that
        // the other rows expect to find. The row's real content, which may be missing or broken,
        // replaces it only once the panel is up.
        wd.start(starts_empty ? before : fixture::list_of(fixture::native_all({"/a", "/b"})));
        if (before.isEmpty())
            QFile::remove("default.xml");
        else
            fixture::put("default.xml", before);
        // The outcome is kept in a flag and compared later, so that a failing drop still goes
        // through the label and file checks below.
        bool threw = false;
        try {
            vessik::dragged_files(payload_of(payload));
        } catch (const std::exception&) {
            threw = true;
        }
        QCOMPARE(threw, fails);
        QCOMPARE(texts(), shown);
        // A list left alone keeps its bytes; a rewritten one has the platform's line ends.
        QCOMPARE(fixture::slurp("default.xml"), after.isEmpty()   ? QByteArray("<missing>")
                                                : after == before ? after
                                                                  : fixture::as_written(after));
        // The pattern also matches longer names that begin with the list's own, so a temporary
        // file left beside it would raise the count.
        QCOMPARE(QDir().entryList({"default.xml*"}, QDir::Files | QDir::Hidden).size(), after.isEmpty() ? 0 : 1);
        // Lines present at start-up and lines just dropped are held to the same colour and cursor.
        for (QLabel* l : labels()) {
            QCOMPARE(l->palette().color(l->foregroundRole()), QColor(0, 0, 255));
            QCOMPARE(l->cursor().shape(), Qt::PointingHandCursor);
        }
    }

    // A drop is saved in one rewrite however many paths it brings: one flush to
    // disk rather than one per path, and no failure part-way keeping part of it.
    void a_drop_is_one_rewrite() {
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/a", "/b"})));
        // A static local can be used in the lambda without a capture. It keeps its value between
        // calls, hence the reset on the next line.
        static int rewrites;
        rewrites = 0;
        vessik::list::testing::before_rename = [](const std::string&) { ++rewrites; };
        vessik::dragged_files(payload_of({"/d/1", "/d/2", "/d/3"}));
        // The hook is a global that outlives this test. It is cleared before the comparisons
        // because a failing QCOMPARE returns at once.
        vessik::list::testing::before_rename = nullptr;
        QCOMPARE(rewrites, 1);
        QCOMPARE(texts(), (QStringList{"a", "b", "1", "2", "3"}));
        QCOMPARE(vessik::list::read_entries().size(), size_t(5));
    }

    // A dropped label acts like one made at start-up, even with empty text.
    void dropped_label_has_its_actions() {
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/kept"})));
        // The trailing separator makes the display name empty, while the path still names a
        // directory that exists.
        const QString dir = fixture::native(QDir::currentPath() + "/");
        vessik::dragged_files({dir.toStdString()});
        QLabel* label = labels().last();
        QCOMPARE(label->text(), QString());
        // The event is sent directly to the label, so the test does not depend on where the real
        // pointer is. Entering swaps the name for the full path, and leaving swaps it back to the
        // empty name.
        QEnterEvent in(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(label, &in);
        QCOMPARE(label->text(), dir);
        QEvent out(QEvent::Leave);
        QCoreApplication::sendEvent(label, &out);
        QCOMPARE(label->text(), QString());
        fixture::Shell shell;
        QTest::mousePress(label, Qt::LeftButton);
        QCOMPARE(shell.opened, QList<QUrl>{QUrl::fromLocalFile(dir)});
        // The label is used again right after the press that removes it, so removal has to hide it
        // and not delete it on the spot.
        QTest::mousePress(label, Qt::MiddleButton);
        QVERIFY(label->isHidden());
        QCOMPARE(fixture::slurp("default.xml"),
                 fixture::as_written(kHead + "<settings>\n" + entry(1, "/kept") + "</settings>\n"));
    }

    // Dropped onto a full panel, a non-ASCII path waits below the edge as text;
    // brought into sight it shows its own characters, and a middle press takes
    // exactly that entry out of the list.
    void non_ascii_drop_below_the_edge() {
        WorkDir wd;
        QStringList paths;
        for (int i = 0; i < 80; ++i) paths << fixture::native(QString("/d/line %1").arg(i));
        wd.start(fixture::list_of(paths));
        // Guards the premise: if all 80 lines fitted, the dropped one would not start out below
        // the edge.
        QVERIFY(fixture::in_sight().size() < 80);
        const QString dropped = fixture::native(QString::fromUtf8("/用户/文档/计划·表—1.xlsx"));
        vessik::dragged_files({gbk(dropped).toStdString()});
        QCOMPARE(vessik::line_count(), size_t(81));
        // Lines are counted from 0, so 80 is the 81st line, the one just dropped.
        QLabel* line = vessik::line_into_sight(80);
        QVERIFY(line);
        WorkDir::settle();
        QCOMPARE(line->text(), QString::fromUtf8("计划·表—1.xlsx"));
        fixture::enter(line);
        QCOMPARE(line->text(), dropped);
        QTest::mousePress(line, Qt::MiddleButton);
        WorkDir::settle();
        QCOMPARE(vessik::line_count(), size_t(80));
        // The file must equal a list of the 80 original paths, which shows that the press removed
        // the dropped entry and no neighbour.
        QCOMPARE(fixture::slurp("default.xml"), fixture::as_written(fixture::list_of(paths)));
    }

    // A drag's items are checked once, as it enters, not at each move nor again at the drop.
    void a_drag_is_checked_once() {
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/srv/old"})));
        int checks = 0;
        // The check is wrapped to count its calls but still forwards to check_addable, so an
        // exception from there would pass through as usual.
        vessik::platform::install_drop_hook(
            *wd.window,
            [&](const std::string& path) {
                ++checks;
                vessik::check_addable(path);
            },
            vessik::dragged_files);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile("/srv/a"), QUrl::fromLocalFile("/srv/b")});
        QDragEnterEvent enter(QPoint(100, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(wd.window.get(), &enter);
        QVERIFY(enter.isAccepted());
        // Nineteen moves with two items each: a check at each move would add 38 to the count.
        for (int y = 301; y < 320; ++y) {
            QDragMoveEvent move(QPoint(100, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(wd.window.get(), &move);
            QVERIFY(move.isAccepted());
        }
        QDropEvent drop(QPointF(100, 320), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(wd.window.get(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(texts(), (QStringList{"old", "a", "b"}));
        QCOMPARE(checks, 2);
        // The next drag is another one, checked as it enters.
        QDragEnterEvent again(QPoint(100, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The same QMimeData object is used again on purpose. A verdict remembered by object would
        // leave the count at 2 instead of 2 + 2.
        QCoreApplication::sendEvent(wd.window.get(), &again);
        QCOMPARE(checks, 4);
    }

    void drops_reach_dragged_files_through_the_hook_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("error");
        QTest::newRow("local files, in order")
            << QList<QUrl>{QUrl::fromLocalFile("/srv/a b.txt"), QUrl::fromLocalFile(QString::fromUtf8("/srv/文件夹"))}
            << QString() << true << QStringList{"old", "a b.txt", QString::fromUtf8("文件夹")} << QString();
        QTest::newRow("a web link is refused") << QList<QUrl>{QUrl("https://example.org/x")} << QString() << false
                                               << QStringList{"old"} << QString();
        QTest::newRow("local and remote mixed is refused")
            << QList<QUrl>{QUrl::fromLocalFile("/srv/a"), QUrl("https://example.org/x")} << QString() << false
            << QStringList{"old"} << QString();
        QTest::newRow("plain text is refused") << QList<QUrl>{} << "/srv/a" << false << QStringList{"old"} << QString();
        QTest::newRow("a character GBK cannot hold refuses the whole drop")
            << QList<QUrl>{QUrl::fromLocalFile("/srv/ok"), QUrl::fromLocalFile(QString::fromUtf8("/srv/€ 😀"))}
            << QString() << false << QStringList{"old"}
            << "Vessik: cannot add " + fixture::native(QString::fromUtf8("/srv/€ 😀")) +
                   QString::fromUtf8(": its name holds the character € (U+20AC), which has no code in GBK");
        QTest::newRow("a control character refuses the whole drop")
            << QList<QUrl>{QUrl::fromLocalFile("/srv/ok"), QUrl::fromLocalFile("/srv/a\x01b")} << QString() << false
            << QStringList{"old"}
            << "Vessik: cannot add " + fixture::native("/srv/a\x01b") + ": it holds a character the list cannot store";
        // As xfe names them: not escaped.
        // xfe leaves "#" and "?" bare but escapes "%" as "%25".
        QTest::newRow("xfe: unescaped # is part of the name, %25 is a %")
            << QList<QUrl>{} << "raw:file:///srv/a b#1%25.txt" << true << QStringList{"old", "a b#1%.txt"} << QString();
        QTest::newRow("xfe: why?100%.txt")
            << QList<QUrl>{} << "raw:file:///srv/why?100%25.txt" << true << QStringList{"old", "why?100%.txt"}
            << QString();
        QTest::newRow("xfe: a name holding %20 stays exact")
            << QList<QUrl>{} << "raw:file:///srv/a%2520b.txt" << true << QStringList{"old", "a%20b.txt"} << QString();
#ifndef _WIN32  // Windows hands over its own file list, not links as another program wrote them
        QTest::newRow("a lone % names no known file")
            << QList<QUrl>{} << "raw:file:///srv/a% 9b.txt" << false << QStringList{"old"}
            << "Vessik: cannot add file:///srv/a% 9b.txt: it holds a \"%\" not followed by two hex digits";
        QTest::newRow("a host swallowed the path")
            << QList<QUrl>{} << "raw:file:///srv/ok.txt\r\nfile://b.txt" << false << QStringList{"old"}
            << "Vessik: cannot add file://b.txt: it names the computer \"b.txt\"";
#endif
        QTest::newRow("localhost is this computer")
            << QList<QUrl>{} << "raw:file://localhost/srv/here.txt" << true << QStringList{"old", "here.txt"}
            << QString();
        QTest::newRow("unescaped ? is part of the name")
            << QList<QUrl>{} << "raw:file:///srv/why?.txt\r\nfile:///srv/x?y#z" << true
            << QStringList{"old", "why?.txt", "x?y#z"} << QString();
    }
    void drops_reach_dragged_files_through_the_hook() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QStringList, shown);
        QFETCH(QString, error);
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/srv/old"})));
        int calls = 0;
        vessik::platform::install_drop_hook(*wd.window, vessik::check_addable, [&](const vessik::platform::DropPayload& payload) {
            ++calls;
            vessik::dragged_files(payload);
        });
        QVERIFY(wd.window->acceptDrops());
        const QByteArray list_before = fixture::slurp("default.xml");

        std::unique_ptr<QMimeData> made =
            text.startsWith("raw:") ? std::make_unique<RawLinks>(text.mid(4).toUtf8() + "\r\n") : std::make_unique<QMimeData>();
        QMimeData& mime = *made;
        if (!urls.isEmpty()) mime.setUrls(urls);
        if (!text.isEmpty() && !text.startsWith("raw:")) mime.setText(text);
        QDragEnterEvent enter(QPoint(100, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(wd.window.get(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // Refused as it enters, the panel says why, naming the item.
        QLabel* notice = vessik::shown_notice(*wd.window);
        if (error.isEmpty()) {
            QVERIFY(!notice);
        } else {
            QVERIFY(notice);
            QVERIFY2(("Vessik: " + notice->text()).startsWith(error), qPrintable(notice->text()));
        }
        if (!accepted) {
            // Qt delivers a drop only where the drag was taken; make the panel the
            // target, as a drop that arrives all the same would find it.
            QMimeData good;
            good.setUrls({QUrl::fromLocalFile("/srv/good")});
            QDragEnterEvent taken(QPoint(100, 300), Qt::CopyAction, &good, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(wd.window.get(), &taken);
            QVERIFY(taken.isAccepted());
        }
        QDropEvent drop(QPointF(100, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QByteArray err;
        {
            fixture::StderrCapture capture;
            QCoreApplication::sendEvent(wd.window.get(), &drop);
            err = capture.text();
        }
        QCOMPARE(drop.isAccepted(), accepted);
        QCOMPARE(texts(), shown);
        QCOMPARE(calls, shown.size() > 1 ? 1 : 0);  // once for the whole drop
        if (error.isEmpty()) {
            QCOMPARE(err, QByteArray());
        } else {
            QVERIFY2(err.startsWith(error.toUtf8()), (err + " | expected: " + error.toUtf8()).constData());
            QCOMPARE(err.count('\n'), 1);
        }
        if (shown.size() == 1) QCOMPARE(fixture::slurp("default.xml"), list_before);
        // Saved as the names the lines show, not as the links spelled them.
        QStringList saved;
        for (const auto& e : vessik::list::read_entries())
            saved << vessik::display_name(QString::fromStdString(e.file_path));
        QCOMPARE(saved, shown);
    }
};

// Labels and events need an application object, which this macro creates before running the tests.
QTEST_MAIN(TestDrop)
#include "test_drop.moc"
