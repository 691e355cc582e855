// The lock and the new list put in place: waiting for the lock and naming its holder,
// links, permissions, owner and group kept, leftovers of earlier rewrites cleared.
#include "list_support.h"

class TestListReplace : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempCwd> cwd_;

private slots:
    void init() { cwd_ = std::make_unique<fixture::TempCwd>(); }
    void cleanup() { cwd_.reset(); }

    // From its read to its rename a rewrite holds the lock; then it lets go.
    void rewrite_holds_the_lock() {
        put("default.xml", kThree);
        bool free_meanwhile = true;
        {
            Hook hook([&] { free_meanwhile = lock_is_free(kLock); });
            vessik::list::add_path("x");
            QCOMPARE(Hook::calls, 1);
        }
        QVERIFY(!free_meanwhile);
        QVERIFY(lock_is_free(kLock));
    }

    void waits_for_the_lock_data() {
        QTest::addColumn<int>("held_ms");  // how long another holds it; -1: all along
        QTest::newRow("let go during the wait") << 150;
        QTest::newRow("held all along") << -1;
    }
    void waits_for_the_lock() {
        QFETCH(int, held_ms);
        put("default.xml", kThree);
        const auto saved = vessik::list::testing::lock_wait;
        vessik::list::testing::lock_wait = std::chrono::milliseconds(held_ms < 0 ? 300 : 5000);
        auto holder = std::make_unique<Held>(kLock);
        QVERIFY(holder->locked());
        std::thread release;
        if (held_ms >= 0)
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
                holder.reset();
            });
        QString error;
        try {
            vessik::list::add_path("x");
        } catch (const vessik::list::Error& e) {
            error = worded(e);
        }
        if (release.joinable()) release.join();
        holder.reset();
        vessik::list::testing::lock_wait = saved;
        if (held_ms >= 0) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(vessik::list::read_entries().back(), (Entry{"4", "x"}));
        } else {
            // Linux tells who holds a flock: here, this very test.
#ifdef __linux__
            // Linux keeps the first 15 bytes of a program's name.
            const QString holder =
                QString("; it is held by %1 (process %2)").arg(QString("test_list_replace").left(15)).arg(getpid());
#else
            const QString holder;
#endif
            QCOMPARE(error, "cannot change default.xml: another program has held its lock (" + kLock +
                                ") for 0.3 seconds" + holder);
            QCOMPARE(slurp("default.xml"), kThree);
            // The rewrite that gave up lets go of the lock once it gets it: neither later
            // changes nor scripts are kept waiting by it.
            // Once seen free it counts as free: a probe takes the lock itself, and the
            // rewrite's waiter may take it between two probes before it lets go.
            bool seen_free = false;
            QTRY_VERIFY(seen_free || (seen_free = lock_is_free(kLock)));
            vessik::list::add_path("y");
            QCOMPARE(vessik::list::read_entries().back(), (Entry{"4", "y"}));
        }
    }

    // The window waits for the list's lock: a second, never the five a frozen window would take.
    void the_lock_is_waited_for_a_second() {
        put("default.xml", kThree);
        Held holder(kLock);
        QVERIFY(holder.locked());
        try {
            vessik::list::add_path("x");
            QFAIL("changed a list whose lock another holds");
        } catch (const vessik::list::Error& e) {
            QVERIFY2(worded(e).startsWith("cannot change default.xml: another program has held its lock (" +
                                                  kLock + ") for 1 second"),
                     qPrintable(worded(e)));
        }
    }

    void rewrite_keeps_link_and_permissions() {
#ifdef _WIN32
        QSKIP("QFile::link makes a shortcut here, and permissions are POSIX mode bits");
#endif
        QVERIFY(QDir().mkpath("real"));
        put("real/list.xml", "<settings/>");
        QVERIFY(QFile::setPermissions("real/list.xml", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFile::Permissions before = QFile::permissions("real/list.xml");
        QVERIFY(QFile::link("real/list.xml", "default.xml"));
        // The real file's folder holds its lock and its leftovers; what is beside the link is not the list's.
        put("real/.list.xml.vessik-Ab3xY9q2.tmp", "half a list");
        put(".default.xml.vessik-Ab3xY9q2.tmp", "not a leftover of this list");
        bool free_meanwhile = true;
        {
            Hook hook([&] { free_meanwhile = lock_is_free("real/.list.xml.vessik.lock"); });
            vessik::list::add_path("a");
        }
        QVERIFY(!free_meanwhile);
        QVERIFY(QFileInfo("default.xml").isSymLink());
        QCOMPARE(vessik::list::read_entries("real/list.xml"), (Entries{{"1", "a"}}));
        QCOMPARE(QFile::permissions("real/list.xml"), before);
        QCOMPARE(QDir("real").entryList(QDir::Files | QDir::Hidden), (QStringList{".list.xml.vessik.lock", "list.xml"}));
        QCOMPARE(files_here(), (QStringList{".default.xml.vessik-Ab3xY9q2.tmp", "default.xml", "real"}));
    }

#ifndef _WIN32
    // The new list gets the old one's owner and group where the writer may give them:
    // both as root, the group alone as a member of it, else the writer's own.
    void rewrite_keeps_owner_and_group_data() {
        QTest::addColumn<bool>("as_root");
        QTest::addColumn<bool>("in_group");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("group");
        QTest::newRow("root") << true << false << 0664u << 4242u << 4343u;
        QTest::newRow("a member of the list's group") << false << true << 0664u << 4646u << 4343u;
        QTest::newRow("another user, not in the group") << false << false << 0666u << 4646u << 4545u;
    }
    void rewrite_keeps_owner_and_group() {
        QFETCH(bool, as_root);
        QFETCH(bool, in_group);
        QFETCH(uint, mode);
        QFETCH(uint, owner);
        QFETCH(uint, group);
        if (geteuid() != 0) QSKIP("giving files to other users needs root (CI runs as root)");
        // Other users must reach the folder.
        QVERIFY(chmod(".", 0777) == 0);
        put("default.xml", kThree);
        QVERIFY(chown("default.xml", 4242, 4343) == 0);
        QVERIFY(chmod("default.xml", mode) == 0);
        const pid_t pid = fork();
        if (pid == 0) {
            // As a user 4646 with primary group 4545, in 4343 or not.
            const gid_t groups[] = {4343};
            if (!as_root && (setgroups(in_group ? 1 : 0, groups) != 0 || setgid(4545) != 0 || setuid(4646) != 0))
                _exit(3);
            try {
                vessik::list::add_path("x");
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", qPrintable(worded(e)));
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the rewrite failed");
        struct stat st {};
        QCOMPARE(stat("default.xml", &st), 0);
        QCOMPARE(uint(st.st_uid), owner);
        QCOMPARE(uint(st.st_gid), group);
        QCOMPARE(uint(st.st_mode & 07777), mode);
        QCOMPARE(vessik::list::read_entries().back(), (Entry{"4", "x"}));
    }
#endif

    // Leftovers of a rewrite that was killed go; a file of the user's with a similar name stays.
    void only_own_leftovers_are_cleared() {
        put("default.xml", "<settings/>");
        const QStringList users = {"default.xml.tmp", ".default.xml.tmp", ".default.xml.vessik-notmine.tmp",
                                   ".other.xml.vessik-Ab3xY9q2.tmp", "default.xml.vessik-Ab3xY9q2.tmp",
                                   ".default.xml.vessik-Ab3x-Y9q.tmp", ".default.xml.vessik-Ab3xY9q.tmp",
                                   ".default.xml.vessik-Ab3xY9q2x.tmp", ".default.xml.vessik-Ab3xY9q2.tmp.bak"};
        for (const QString& name : users) put(name, "mine");
        put(".default.xml.vessik-Ab3xY9q2.tmp", "half a list");
        QVERIFY(vessik::platform::is_temporary_of("default.xml", ".default.xml.vessik-Ab3xY9q2.tmp"));
        vessik::list::add_path("a");
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", "a"}}));
        QStringList expected = users;
        expected << "default.xml" << kLock;
        expected.sort();
        QStringList here = files_here();
        here.sort();
        QCOMPARE(here, expected);
        for (const QString& name : users) QCOMPARE(slurp(name), QByteArray("mine"));
    }

    // A temporary file that another rewrite still writes is never taken from it;
    // once that one is gone, its file is a leftover.
    void leftover_in_use_is_kept() {
        put("default.xml", "<settings/>");
        const QString theirs = ".default.xml.vessik-InUse123.tmp";
        {
            Held writer(theirs, false);
            QVERIFY(QFile::exists(theirs));
            vessik::list::add_path("a");
            QVERIFY(QFile::exists(theirs));
        }
        vessik::list::add_path("b");
        QCOMPARE(files_here(), kListAndLock);
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", "a"}, {"2", "b"}}));
    }
};

QTEST_APPLESS_MAIN(TestListReplace)
#include "test_list_replace.moc"
