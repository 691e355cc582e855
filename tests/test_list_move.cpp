#include <QFile>
#include <QTest>

#include "list/move.h"
#include "list_support.h"

#include <climits>
#include <memory>

using vessik::list::EntryAt;
using vessik::list::MoveRefused;

namespace {

QByteArray entries(const QList<QPair<QByteArray, QByteArray>>& list) {
    QByteArray xml = kHead + "<settings>\n";
    for (const auto& [id, path] : list) xml += "\t<OpenFile id=\"" + id + "\" FilePath=\"" + path + "\"/>\n";
    return xml + "</settings>\n";
}

// ids out of order and one twice, so that a renumbering would show.
const QByteArray kFive = entries({{"7", "/a"}, {"2", "/b"}, {"7", "/c"}, {"", "/d"}, {"10", "/e"}});
// The same path at places 0 and 2, told apart by their ids.
const QByteArray kTwins = entries({{"1", "/a"}, {"2", "/b"}, {"3", "/a"}, {"4", "/c"}});

// What another program writes between the panel's look at the list and its move.
struct Meanwhile {
    static inline QByteArray list;
    static inline int calls = 0;
    explicit Meanwhile(const QByteArray& theirs) {
        list = theirs;
        calls = 0;
        vessik::list::testing::before_rename = [](const std::string&) {
            if (++calls == 1 && !list.isEmpty()) put("default.xml", list);
        };
    }
    ~Meanwhile() { vessik::list::testing::before_rename = nullptr; }
};

constexpr qlonglong kFar = LLONG_MAX / 2;

}  // namespace

class TestListMove : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempCwd> cwd_;

private slots:
    void init() { cwd_ = std::make_unique<fixture::TempCwd>(); }
    void cleanup() { cwd_.reset(); }

    // Each row: the list on disk, the line the panel asks to move (its path, which of
    // that path's entries it is, of how many shown), how far; the list after, or the
    // refusal's words and the list left as it was. `theirs`, when set, is written by
    // another program that ignores the lock after the move's first read.
    void moves_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("of");
        QTest::addColumn<qlonglong>("by");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("refused");
        const QByteArray none;
        QTest::newRow("up one: ids kept as they are, the empty one too")
            << kFive << none << "/c" << 0 << 1 << -1LL
            << entries({{"7", "/a"}, {"7", "/c"}, {"2", "/b"}, {"", "/d"}, {"10", "/e"}}) << QString();
        QTest::newRow("down one") << kFive << none << "/b" << 0 << 1 << 1LL
                                  << entries({{"7", "/a"}, {"7", "/c"}, {"2", "/b"}, {"", "/d"}, {"10", "/e"}})
                                  << QString();
        QTest::newRow("to the top") << kFive << none << "/d" << 0 << 1 << -kFar
                                    << entries({{"", "/d"}, {"7", "/a"}, {"2", "/b"}, {"7", "/c"}, {"10", "/e"}})
                                    << QString();
        QTest::newRow("to the bottom") << kFive << none << "/a" << 0 << 1 << kFar
                                       << entries({{"2", "/b"}, {"7", "/c"}, {"", "/d"}, {"10", "/e"}, {"7", "/a"}})
                                       << QString();
        QTest::newRow("three places down, past others") << kFive << none << "/a" << 0 << 1 << 3LL
                                                        << entries({{"2", "/b"}, {"7", "/c"}, {"", "/d"}, {"7", "/a"},
                                                                    {"10", "/e"}})
                                                        << QString();
        QTest::newRow("up from the top: no further") << kFive << none << "/a" << 0 << 1 << -1LL << kFive << QString();
        QTest::newRow("down from the bottom: no further") << kFive << none << "/e" << 0 << 1 << 1LL << kFive
                                                          << QString();
        QTest::newRow("the second of equal paths to the top: that one moves")
            << kTwins << none << "/a" << 1 << 2 << -kFar
            << entries({{"3", "/a"}, {"1", "/a"}, {"2", "/b"}, {"4", "/c"}}) << QString();
        QTest::newRow("the first of equal paths down one")
            << kTwins << none << "/a" << 0 << 2 << 1LL << entries({{"2", "/b"}, {"1", "/a"}, {"3", "/a"}, {"4", "/c"}})
            << QString();
        QTest::newRow("the first of equal paths down past the second")
            << kTwins << none << "/a" << 0 << 2 << 2LL << entries({{"2", "/b"}, {"3", "/a"}, {"1", "/a"}, {"4", "/c"}})
            << QString();
        QTest::newRow("escaped ids and paths come back as they were")
            << entries({{"&lt;1&amp;&quot;&gt;", "/R&amp;D &lt;x&gt; &quot;q&quot;"}, {"2", "a&#9;b&#10;c"}})
            << none << "a\tb\nc" << 0 << 1 << -1LL
            << entries({{"2", "a&#9;b&#10;c"}, {"&lt;1&amp;&quot;&gt;", "/R&amp;D &lt;x&gt; &quot;q&quot;"}})
            << QString();
        QTest::newRow("a list in another layout is put in the one layout")
            << QByteArray("<list><g><v:OpenFile xmlns:v='urn:x' v:id='1' v:FilePath='/a'/></g>"
                          "<OpenFile FilePath='/b' id='2'></OpenFile></list>")
            << none << "/b" << 0 << 1 << -1LL << entries({{"2", "/b"}, {"1", "/a"}}) << QString();
        QTest::newRow("matched exactly: letter case differs") << kFive << none << "/C" << 0 << 1 << -1LL << kFive
                                                              << "no longer holds it";
        QTest::newRow("the path is gone") << kFive << none << "/x" << 0 << 1 << 1LL << kFive << "no longer holds it";
        QTest::newRow("one more entry of the path than shown: cannot be told")
            << kTwins << none << "/b" << 0 << 2 << 1LL << kTwins << "holds it 1 times, not 2";
        QTest::newRow("one fewer than shown: cannot be told")
            << kTwins << none << "/a" << 0 << 1 << 1LL << kTwins << "holds it 2 times, not 1";
        // Another program that ignores the lock changes the list after the move read it:
        // the move starts over from their list.
        const QByteArray added_at_top = entries({{"9", "/new"}, {"7", "/a"}, {"2", "/b"}, {"7", "/c"}, {"", "/d"},
                                                 {"10", "/e"}});
        QTest::newRow("changed meanwhile, the entry still told: moved in their list")
            << kFive << added_at_top << "/c" << 0 << 1 << -1LL
            << entries({{"9", "/new"}, {"7", "/a"}, {"7", "/c"}, {"2", "/b"}, {"", "/d"}, {"10", "/e"}}) << QString();
        QTest::newRow("changed meanwhile: its path added again, refused")
            << kFive << entries({{"7", "/a"}, {"2", "/b"}, {"7", "/c"}, {"", "/d"}, {"10", "/e"}, {"11", "/c"}})
            << "/c" << 0 << 1 << -1LL << QByteArray() << "changed meanwhile and holds it 2 times, not 1";
        QTest::newRow("changed meanwhile: it was removed, refused")
            << kFive << entries({{"7", "/a"}, {"2", "/b"}, {"", "/d"}}) << "/c" << 0 << 1 << -1LL << QByteArray()
            << "no longer holds it";
    }
    void moves() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, theirs);
        QFETCH(QString, path);
        QFETCH(int, nth);
        QFETCH(int, of);
        QFETCH(qlonglong, by);
        QFETCH(QByteArray, after);
        QFETCH(QString, refused);
        put("default.xml", before);
        // A move writes with the platform's line ends; a refusal leaves the list as it was
        // put, theirs when they changed it.
        const QByteArray left = refused.isEmpty() ? fixture::as_written(after) : theirs.isEmpty() ? before : theirs;
        QString error;
        vessik::list::Moved wrote;
        {
            const Meanwhile meanwhile(theirs);
            try {
                wrote = vessik::list::move_entry(EntryAt{path.toStdString(), size_t(nth), size_t(of)}, by);
            } catch (const MoveRefused& e) {
                error = worded(e);
                QCOMPARE(e.path, path.toStdString());
                QCOMPARE(e.shown, size_t(of));
            }
            if (!theirs.isEmpty()) QCOMPARE(Meanwhile::calls, refused.isEmpty() ? 2 : 1);
        }
        if (refused.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(wrote.paths == vessik::list::read_list().paths);
            QVERIFY(wrote.stamp == vessik::list::stamp_of());
            QCOMPARE(QString::fromUtf8(wrote.paths[wrote.at].data(), qsizetype(wrote.paths[wrote.at].size())), path);
        } else {
            QVERIFY2(error.contains(refused), qPrintable(error));
            QVERIFY2(error.contains("default.xml") && error.contains(path), qPrintable(error));
        }
        QCOMPARE(slurp("default.xml"), left);
    }

    // A move that cannot be saved leaves the list byte for byte and says why, as a
    // removal does.
    void unsaved_moves_leave_the_list_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
#ifdef _WIN32
        QTest::newRow("the new list cannot be put in place") << "write blocked" << "cannot replace default.xml";
#else
        QTest::newRow("the new list cannot be written") << "write blocked" << "cannot write default.xml";
#endif
        QTest::newRow("another program holds the lock") << "lock held" << "another program has held its lock";
        QTest::newRow("a list that no longer reads") << "malformed" << "default.xml is not a valid list";
        QTest::newRow("no list") << "missing" << "default.xml";
    }
    void unsaved_moves_leave_the_list() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        const QByteArray before = how == "malformed" ? QByteArray("<settings><OpenFile id='1' FilePath='/a'/>") : kFive;
        if (how != "missing") put("default.xml", before);
        const auto saved_wait = vessik::list::testing::lock_wait;
        vessik::list::testing::lock_wait = std::chrono::milliseconds(100);
        QString error;
        {
            std::unique_ptr<WriteBlock> block;
            std::unique_ptr<Held> lock;
            if (how == "write blocked") block = std::make_unique<WriteBlock>();
            if (how == "lock held") {
                lock = std::make_unique<Held>(kLock);
                QVERIFY(lock->locked());
            }
            try {
                vessik::list::move_entry(EntryAt{"/a", 0, 1}, 1);
            } catch (const vessik::list::Error& e) {
                error = worded(e);
            }
        }
        vessik::list::testing::lock_wait = saved_wait;
        QVERIFY2(error.contains(message), qPrintable(error));
        if (how == "missing")
            QVERIFY(!QFile::exists("default.xml"));
        else
            QCOMPARE(slurp("default.xml"), before);
    }
};

QTEST_APPLESS_MAIN(TestListMove)
#include "test_list_move.moc"
