// The locked change: a failure leaves the old list, the flush before the rename, one
// rewrite a drop, starting over when another program changed the list meanwhile.
#include "list_support.h"

class TestListChange : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempCwd> cwd_;

private slots:
    void init() { cwd_ = std::make_unique<fixture::TempCwd>(); }
    void cleanup() { cwd_.reset(); }

    void failure_leaves_the_list_as_it_was_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("block_write");
        QTest::addColumn<QString>("message");
        const QByteArray broken = "<settings><OpenFile id='1' FilePath='a'/>";
        QTest::newRow("add onto a malformed list") << broken << true << "b" << false << "not a valid list";
        QTest::newRow("remove from a malformed list") << broken << false << "a" << false << "not a valid list";
#ifdef _WIN32
        const QString blocked = "cannot replace default.xml";
#else
        const QString blocked = "cannot write default.xml";
#endif
        QTest::newRow("add when the new file cannot be written") << kThree << true << "b" << true << blocked;
        QTest::newRow("remove when the new file cannot be written") << kThree << false << "C:\\a.txt" << true
                                                                    << blocked;
        QTest::newRow("a path the file cannot hold") << kThree << true << "a\x01" << false << "cannot save";
        QTest::newRow("a path longer than any system allows")
            << kThree << true << QString::fromUtf8(kLongestPath + "a") << false
            << "cannot save a path in default.xml: it is longer than any system allows";
    }
    void failure_leaves_the_list_as_it_was() {
        QFETCH(QByteArray, before);
        QFETCH(bool, add);
        QFETCH(QString, path);
        QFETCH(bool, block_write);
        QFETCH(QString, message);
        put("default.xml", before);
        std::unique_ptr<WriteBlock> block;
        if (block_write) block = std::make_unique<WriteBlock>();
        try {
            add ? vessik::list::add_path(path.toStdString()) : vessik::list::remove_path(path.toStdString());
            QFAIL("the rewrite succeeded");
        } catch (const vessik::list::Error& e) {
            QVERIFY2(worded(e).contains(message), qPrintable(worded(e)));
            QVERIFY2(worded(e).contains("default.xml"), qPrintable(worded(e)));
        }
        block.reset();
        QCOMPARE(slurp("default.xml"), before);
        QStringList here = files_here();
        here.removeOne(kLock);
        QCOMPARE(here, QStringList{"default.xml"});
    }

    // On disk before it takes the list's place: a power cut leaves the old list or the
    // new one, never an empty file.
    void new_list_is_flushed_before_the_rename() {
        put("default.xml", kThree);
        fixture::StepTrap trap;
        vessik::list::add_path("b");
        const auto& steps = trap.steps();
        const auto first_rename = std::find_if(steps.begin(), steps.end(), fixture::is_rename);
        QVERIFY2(first_rename != steps.end(), qPrintable(trap.names().join(' ')));
        QStringList before_rename;
        for (auto step = steps.begin(); step != first_rename; ++step) before_rename << fixture::name_of(*step);
        QCOMPARE(before_rename, (QStringList{"write", "flush"}));
    }

    // A step the system refuses leaves the list byte for byte and no temporary file,
    // and the failure names the list and the system's reason. The folder's flush alone
    // may fail: some filesystems cannot flush a folder, and the list is in place by then.
    void refused_step_data() {
        QTest::addColumn<Step>("step");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("failure");  // empty: the rewrite lands
#ifdef _WIN32
        QTest::newRow("write: disk full") << Step::write << int(ERROR_DISK_FULL) << "cannot write";
        QTest::newRow("flush: device error") << Step::flush << int(ERROR_IO_DEVICE) << "cannot write";
        QTest::newRow("rename: write-protected") << Step::rename_posix << int(ERROR_WRITE_PROTECT) << "cannot replace";
#else
        QTest::newRow("write: no space") << Step::write << ENOSPC << "cannot write";
        QTest::newRow("flush: I/O error") << Step::flush << EIO << "cannot write";
        QTest::newRow("rename: I/O error") << Step::rename << EIO << "cannot replace";
        QTest::newRow("folder flush: not supported") << Step::flush_folder << EINVAL << QString();
#endif
    }
    void refused_step() {
        QFETCH(Step, step);
        QFETCH(int, code);
        QFETCH(QString, failure);
        put("default.xml", kThree);
        QString error;
        {
            fixture::StepTrap trap([&](Step s, int) { return s == step ? code : 0; });
            try {
                vessik::list::add_path("b");
            } catch (const vessik::list::Error& e) {
                error = worded(e);
            }
            QVERIFY2(trap.count(step) > 0, qPrintable(trap.names().join(' ')));
        }
        if (failure.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(vessik::list::read_entries().size(), size_t(4));
        } else {
            QCOMPARE(error, failure + " default.xml: " + fixture::system_words(code));
            QCOMPARE(slurp("default.xml"), kThree);
        }
        QCOMPARE(files_here(), kListAndLock);
    }

    void missing_list_is_not_created() {
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::add_path("a"));
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::remove_path("a"));
        QCOMPARE(files_here(), QStringList{});
    }

    // A drop's paths in one rewrite give the very file that adding them one by one gives.
    void drop_is_one_rewrite_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("onto an empty list") << QByteArray("<settings/>") << QStringList{"a", "b & <c>", "a"};
        QTest::newRow("onto ids with gaps and a missing id")
            << QByteArray("<s><OpenFile id='1' FilePath='x'/><OpenFile FilePath='y'/><OpenFile id='9' FilePath='z'/></s>")
            << QStringList{"p\tq", QString::fromUtf8("D:\\\xE6\x96\x87"), "", "z"};
        QTest::newRow("onto a hand-made list, nested and prefixed")
            << QByteArray("<l xmlns:v='urn:x'><g><v:OpenFile id='4' FilePath='x'/></g><OpenFile id='2' FilePath='y'/></l>")
            << QStringList{"n1", "n2"};
        QTest::newRow("no paths: a hand-made list stays as it is")
            << QByteArray("<l><g><OpenFile id='4' FilePath='x'/></g></l>") << QStringList{};
    }
    void drop_is_one_rewrite() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, paths);
        QVERIFY(QDir().mkdir("one-by-one"));
        put("one-by-one/default.xml", before);
        for (const QString& p : paths) vessik::list::add_path(p.toStdString(), "one-by-one/default.xml");

        put("default.xml", before);
        std::vector<std::string> all;
        for (const QString& p : paths) all.push_back(p.toStdString());
        vessik::list::Snapshot wrote;
        {
            Hook hook;
            wrote = vessik::list::add_paths(all);
            QCOMPARE(Hook::calls, paths.isEmpty() ? 0 : 1);
        }
        QCOMPARE(slurp("default.xml"), slurp("one-by-one/default.xml"));
        const vessik::list::Snapshot read = vessik::list::read_list();
        QVERIFY(wrote.paths == read.paths);
        QVERIFY(wrote.stamp == read.stamp);
        QVERIFY(wrote.stamp == vessik::list::stamp_of());
    }

    void failed_drop_saves_none_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("block_write");
        QTest::newRow("one path the file cannot hold, last") << QStringList{"a", "b", "c\x01"} << false;
        QTest::newRow("one path the file cannot hold, first") << QStringList{"\xEF\xBF\xBF", "b"} << false;
        QTest::newRow("the new list cannot be written") << QStringList{"a", "b"} << true;
    }
    void failed_drop_saves_none() {
        QFETCH(QStringList, paths);
        QFETCH(bool, block_write);
        put("default.xml", kThree);
        std::vector<std::string> all;
        for (const QString& p : paths) all.push_back(p.toStdString());
        {
            std::unique_ptr<WriteBlock> block;
            if (block_write) block = std::make_unique<WriteBlock>();
            QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::add_paths(all));
        }
        QCOMPARE(slurp("default.xml"), kThree);
        QStringList here = files_here();
        here.removeOne(kLock);
        QCOMPARE(here, QStringList{"default.xml"});
    }

    // Another program that ignores the lock puts a new list in place, or changes the
    // list in place, between a rewrite's read and its rename: the rewrite notices and
    // starts over from that list, so both changes are kept.
    void rewrite_starts_over_when_the_list_changed_data() {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<bool>("add");
        QTest::newRow("a new list renamed over it, addition") << true << true;
        QTest::newRow("a new list renamed over it, removal") << true << false;
        QTest::newRow("changed in place, addition") << false << true;
        QTest::newRow("changed in place, removal") << false << false;
    }
    void rewrite_starts_over_when_the_list_changed() {
        QFETCH(bool, rename);
        QFETCH(bool, add);
        put("default.xml", fixture::list_of({"a", "b"}));
        const QByteArray theirs = fixture::list_of({"a", "b", "theirs"});
        Hook hook([&] {
            if (rename) {
                put("theirs.xml", theirs);
                QVERIFY(QFile::remove("default.xml"));
                QVERIFY(QFile::rename("theirs.xml", "default.xml"));
            } else {
                put("default.xml", theirs);
            }
        });
        const vessik::list::Snapshot wrote =
            add ? vessik::list::add_path("mine") : vessik::list::remove_path("a");
        QCOMPARE(Hook::calls, 2);
        const QByteArray expected = add ? fixture::list_of({"a", "b", "theirs", "mine"})
                                        : QByteArray(kHead + "<settings>\n\t<OpenFile id=\"2\" FilePath=\"b\"/>\n"
                                                             "\t<OpenFile id=\"3\" FilePath=\"theirs\"/>\n</settings>\n");
        QCOMPARE(slurp("default.xml"), fixture::as_written(expected));
        QVERIFY(wrote.paths == vessik::list::read_list().paths);
        QVERIFY(wrote.stamp == vessik::list::stamp_of());
        QCOMPARE(files_here(), kListAndLock);
    }
};

QTEST_APPLESS_MAIN(TestListChange)
#include "test_list_change.moc"
