// Windows: other programs (editors, indexers, virus scanners, sync clients) hold
// the list open while the panel rewrites it. A rewrite lands whenever the holder
// lets others write; when nothing can write the list, it stays whole and the
// failure says why. No temporary file is left either way.

#include <windows.h>

#include <QDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "worded.h"
#include "list/listfile.h"
#include "panel_fixture.h"
#include "rewrite_steps.h"

using fixture::put;
using fixture::slurp;
using fixture::Step;
using fixture::StepTrap;

namespace {

const QByteArray kLong =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<settings>\r\n"
    "\t<OpenFile id=\"1\" FilePath=\"C:\\a very long path that makes the old list longer\\x.txt\"/>\r\n"
    "</settings>\r\n";
const QByteArray kShort = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<settings/>\r\n";
// kShort once C:\new.txt is added.
const QByteArray kAdded =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<settings>\r\n"
    "\t<OpenFile id=\"1\" FilePath=\"C:\\new.txt\"/>\r\n</settings>\r\n";

// Opens default.xml as another program would, for as long as it is alive.
class Holder {
public:
    Holder(DWORD share, bool mapped) {
        file_ = CreateFileW(L"default.xml", GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (mapped && file_ != INVALID_HANDLE_VALUE) {
            mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
            if (mapping_) view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
        }
    }
    ~Holder() {
        if (view_) UnmapViewOfFile(view_);
        if (mapping_) CloseHandle(mapping_);
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    bool ok(bool mapped) const { return file_ != INVALID_HANDLE_VALUE && (!mapped || view_); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    void* view_ = nullptr;
};

// The names of the steps after the last rename tried: those of a rewrite in place.
QStringList after_renames(const StepTrap& trap) {
    const auto& steps = trap.steps();
    const auto last = std::find_if(steps.rbegin(), steps.rend(), fixture::is_rename).base();
    QStringList out;
    for (auto step = last; step != steps.end(); ++step) out << fixture::name_of(*step);
    return out;
}

unsigned long long file_index() { return vessik::platform::file_stamp("default.xml").inode; }

// Besides the list's lock file, which stays once made.
QStringList files_but_the_lock() {
    QStringList out = fixture::files_here();
    out.removeOne(".default.xml.vessik.lock");
    return out;
}

}  // namespace

class TestListHeldOpen : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempCwd> cwd_;

private slots:
    void init() { cwd_ = std::make_unique<fixture::TempCwd>(); }
    void cleanup() { cwd_.reset(); }

    void rewrite_while_held_data() {
        QTest::addColumn<uint>("share");
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<bool>("remove");  // a removal shrinks the list, an addition grows it
        QTest::addColumn<bool>("lands");
        const uint rw = FILE_SHARE_READ | FILE_SHARE_WRITE;
        for (bool remove : {true, false}) {
            const char* what = remove ? "removal" : "addition";
            QTest::addRow("%s, read and write shared (C runtime)", what) << rw << false << remove << true;
            QTest::addRow("%s, read, write and delete shared", what)
                << uint(rw | FILE_SHARE_DELETE) << false << remove << true;
            QTest::addRow("%s, a mapped view", what) << rw << true << remove << true;
            QTest::addRow("%s, read shared only", what) << uint(FILE_SHARE_READ) << false << remove << false;
        }
    }
    void rewrite_while_held() {
        QFETCH(uint, share);
        QFETCH(bool, mapped);
        QFETCH(bool, remove);
        QFETCH(bool, lands);
        const QByteArray before = remove ? kLong : kShort;
        const QByteArray after = remove ? kShort : kAdded;
        put("default.xml", before);
        QString error;
        {
            Holder holder(share, mapped);
            QVERIFY(holder.ok(mapped));
            try {
                remove ? vessik::list::remove_path("C:\\a very long path that makes the old list longer\\x.txt")
                       : vessik::list::add_path("C:\\new.txt");
            } catch (const vessik::list::Error& e) {
                error = worded(e);
            }
        }
        const QByteArray now = slurp("default.xml");
        if (lands) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // A view that forbids cutting the file short leaves the old length as trailing spaces.
            QVERIFY2(now == after || (mapped && now.startsWith(after) && now.mid(after.size()).trimmed().isEmpty()),
                     now.constData());
            QCOMPARE(vessik::list::read_entries().size(), size_t(remove ? 0 : 1));
        } else {
            QVERIFY2(error.startsWith("cannot replace default.xml: "), qPrintable(error));
            QCOMPARE(now, before);
        }
        QCOMPARE(files_but_the_lock(), QStringList{"default.xml"});
    }

    // Held for a moment, the list is replaced by the new file once the holder lets go;
    // held past about a second, the new text goes into the list itself.
    void rename_retried_while_held_data() {
        QTest::addColumn<int>("code");     // what the rename fails with; 0 for a real reader's refusal
        QTest::addColumn<int>("lets_go");  // at which rename the holder lets go; 0 never
        // A reader as the C runtime opens files: reading and writing shared, deletion not.
        QTest::newRow("a reader that lets go at the third try") << 0 << 3;
        QTest::newRow("a reader that holds on") << 0 << 0;
        QTest::newRow("sharing violation twice") << int(ERROR_SHARING_VIOLATION) << 3;
        QTest::newRow("lock violation twice") << int(ERROR_LOCK_VIOLATION) << 3;
        QTest::newRow("access denied twice") << int(ERROR_ACCESS_DENIED) << 3;
        QTest::newRow("mapped by another twice") << int(ERROR_USER_MAPPED_FILE) << 3;
        QTest::newRow("sharing violation throughout") << int(ERROR_SHARING_VIOLATION) << 0;
    }
    void rename_retried_while_held() {
        QFETCH(int, code);
        QFETCH(int, lets_go);
        put("default.xml", kShort);
        const auto before = file_index();
        auto holder = code ? nullptr : std::make_unique<Holder>(FILE_SHARE_READ | FILE_SHARE_WRITE, false);
        QVERIFY(!holder || holder->ok(false));
        int renames = 0;
        StepTrap trap([&](Step step, int) {
            if (!fixture::is_rename(step)) return 0;
            if (++renames == lets_go) holder.reset();
            return lets_go == 0 || renames < lets_go ? code : 0;
        });
        vessik::list::add_path("C:\\new.txt");
        holder.reset();
        const bool by_rename = lets_go != 0;
        QCOMPARE(slurp("default.xml"), kAdded);
        QVERIFY2((trap.count(Step::write_in_place) == 0) == by_rename, qPrintable(trap.names().join(' ')));
        QCOMPARE(file_index() != before, by_rename);
        QVERIFY(renames >= (by_rename ? lets_go : 3));
        QCOMPARE(files_but_the_lock(), QStringList{"default.xml"});
    }

    // The rename is tried with POSIX semantics first, so that a reader that allows
    // deletion is no holder; where the system has them not, without them, and where it
    // has no rename through a handle at all, by name. A choice made holds through the retries.
    void rename_without_posix_semantics_data() {
        QTest::addColumn<int>("posix");  // what the rename with POSIX semantics fails with
        QTest::addColumn<int>("plain");  // what the one without fails with, 0 for nothing
        QTest::addColumn<int>("plain_times");
        QTest::addColumn<QStringList>("renames");
        const QStringList both = {"rename_posix", "rename_plain"};
        QTest::newRow("not supported") << int(ERROR_NOT_SUPPORTED) << 0 << 0 << both;
        QTest::newRow("invalid parameter") << int(ERROR_INVALID_PARAMETER) << 0 << 0 << both;
        QTest::newRow("invalid function") << int(ERROR_INVALID_FUNCTION) << 0 << 0 << both;
        QTest::newRow("not implemented") << int(ERROR_CALL_NOT_IMPLEMENTED) << 0 << 0 << both;
        QTest::newRow("no rename through a handle")
            << int(ERROR_NOT_SUPPORTED) << int(ERROR_NOT_SUPPORTED) << 1000 << (both + QStringList{"move_by_name"});
        QTest::newRow("held after the choice") << int(ERROR_NOT_SUPPORTED) << int(ERROR_SHARING_VIOLATION) << 2
                                               << (both + QStringList{"rename_plain", "rename_plain"});
    }
    void rename_without_posix_semantics() {
        QFETCH(int, posix);
        QFETCH(int, plain);
        QFETCH(int, plain_times);
        QFETCH(QStringList, renames);
        put("default.xml", kShort);
        const auto before = file_index();
        StepTrap trap([&](Step step, int nth) {
            if (step == Step::rename_posix) return posix;
            return step == Step::rename_plain && nth <= plain_times ? plain : 0;
        });
        vessik::list::add_path("C:\\new.txt");
        QCOMPARE(trap.names(fixture::is_rename), renames);
        QCOMPARE(slurp("default.xml"), kAdded);
        QCOMPARE(trap.count(Step::write_in_place), 0);
        QVERIFY(file_index() != before);
        QCOMPARE(files_but_the_lock(), QStringList{"default.xml"});
    }

    // Written in place, a list that grows is made long enough before anything of it is
    // overwritten: a disk too full for that leaves it as it was, and the failure says so.
    void in_place_makes_room_first_data() {
        QTest::addColumn<int>("room");  // what making room fails with, 0 for nothing
        QTest::newRow("room made") << 0;
        QTest::newRow("disk full") << int(ERROR_DISK_FULL);
    }
    void in_place_makes_room_first() {
        QFETCH(int, room);
        put("default.xml", kShort);
        QString error;
        StepTrap trap([&](Step step, int) {
            if (fixture::is_rename(step)) return int(ERROR_SHARING_VIOLATION);
            return step == Step::make_room ? room : 0;
        });
        try {
            vessik::list::add_path("C:\\new.txt");
        } catch (const vessik::list::Error& e) {
            error = worded(e);
        }
        if (room) {
            QCOMPARE(slurp("default.xml"), kShort);
            QCOMPARE(error, "cannot replace default.xml: " + fixture::system_words(room));
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(slurp("default.xml"), kAdded);
            QCOMPARE(after_renames(trap), (QStringList{"make_room", "write_in_place", "flush"}));
        }
        QCOMPARE(files_but_the_lock(), QStringList{"default.xml"});
    }

    void rewrite_keeps_attributes() {
        put("default.xml", kShort);
        const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
        QVERIFY(SetFileAttributesW(L"default.xml", attributes));
        vessik::list::add_path("C:\\a.txt");
        QCOMPARE(GetFileAttributesW(L"default.xml") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), attributes);
        QCOMPARE(vessik::list::read_entries().size(), size_t(1));
        SetFileAttributesW(L"default.xml", FILE_ATTRIBUTE_NORMAL);
    }

    void read_only_list_is_not_replaced() {
        put("default.xml", kShort);
        QVERIFY(SetFileAttributesW(L"default.xml", FILE_ATTRIBUTE_READONLY));
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::add_path("C:\\a.txt"));
        SetFileAttributesW(L"default.xml", FILE_ATTRIBUTE_NORMAL);
        QCOMPARE(slurp("default.xml"), kShort);
        QCOMPARE(files_but_the_lock(), QStringList{"default.xml"});
    }
};

QTEST_APPLESS_MAIN(TestListHeldOpen)
#include "test_list_held_open.moc"
