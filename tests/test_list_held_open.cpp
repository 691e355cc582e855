// Windows: other programs (editors, indexers, virus scanners, sync clients) hold
// the list open while the panel rewrites it. A rewrite lands whenever the holder
// lets others write; when nothing can write the list, it stays whole and the
// failure says why. No temporary file is left either way.

#include <windows.h>

#include <QDir>
#include <QTest>

#include "list/listfile.h"
#include "panel_fixture.h"

using fixture::put;
using fixture::slurp;

namespace {

const QByteArray kLong =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<settings>\r\n"
    "\t<OpenFile id=\"1\" FilePath=\"C:\\a very long path that makes the old list longer\\x.txt\"/>\r\n"
    "</settings>\r\n";
const QByteArray kShort = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<settings/>\r\n";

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

// Besides the list's lock file, which stays once made.
QStringList files_here() {
    QStringList out = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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
        const QByteArray after =
            remove ? kShort
                   : QByteArray(
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<settings>\r\n"
                         "\t<OpenFile id=\"1\" FilePath=\"C:\\new.txt\"/>\r\n</settings>\r\n");
        put("default.xml", before);
        QString error;
        {
            Holder holder(share, mapped);
            QVERIFY(holder.ok(mapped));
            try {
                remove ? vessik::list::remove_path("C:\\a very long path that makes the old list longer\\x.txt")
                       : vessik::list::add_path("C:\\new.txt");
            } catch (const vessik::list::Error& e) {
                error = e.what();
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
        QCOMPARE(files_here(), QStringList{"default.xml"});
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
        QCOMPARE(files_here(), QStringList{"default.xml"});
    }
};

QTEST_APPLESS_MAIN(TestListHeldOpen)
#include "test_list_held_open.moc"
