#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "worded.h"
#include "list/listfile.h"
#include "panel_fixture.h"
#include "platform/replace_file.h"
#include "rewrite_steps.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

using vessik::list::Entry;
using Entries = std::vector<Entry>;
// Table columns travel through Qt's meta-type system, so addColumn<Entries> and QFETCH need the
// type declared. The macro has to stand at global scope, before the anonymous namespace and the
// test class.
Q_DECLARE_METATYPE(Entries)

using fixture::files_here;
using fixture::put;
using fixture::slurp;
using fixture::Step;

namespace {

// While alive, no new list can be put in place of default.xml, though it can still
// be read: files may not grow past a few bytes (POSIX; root is not exempt), or
// another program holds the list open for reading only (Windows).
class WriteBlock {
public:
    // Must be made after default.xml has been put: the Windows branch opens an existing file, and
    // the POSIX limit would cut short the test's own writing too.
    WriteBlock() {
#ifdef _WIN32
        // With only reading shared, another open that asks to write or delete gets a sharing
        // violation. That rules out both ways a rewrite can land, renaming over the list and
        // writing into it, while reading still works.
        held_ = CreateFileW(L"default.xml", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
#else
        // The old limits are kept whole for the destructor. The copy made from them changes the
        // soft limit alone: with the hard limit untouched, the process may raise the soft one
        // again without privileges.
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        // A rewritten list starts with the declaration in kHead, which is 39 bytes long, so 16
        // bytes are too few for whatever list is written.
        small.rlim_cur = 16;
        // The default action of this signal ends the process. Ignored, it lets the write past the
        // limit fail with an error that the rewrite can report, which is what the tests look at.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the whole process, not for one file, so keep a WriteBlock's life
        // down to the rewrite under test.
        setrlimit(RLIMIT_FSIZE, &small);
#endif
    }
    ~WriteBlock() {
#ifdef _WIN32
        CloseHandle(held_);
#else
        // The limit goes back before the signal becomes fatal again. The other way round, a write
        // past 16 bytes in between would kill the test program.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_DFL);
#endif
    }
    // Copies are ruled out because two destructors would close one handle twice on Windows, or
    // lift the block on POSIX while the other object still counts on it.
    WriteBlock(const WriteBlock&) = delete;
    WriteBlock& operator=(const WriteBlock&) = delete;

private:
#ifdef _WIN32
    HANDLE held_;
#else
    rlimit old_{};
#endif
};

// The lock every rewrite takes, as a script would name it; it stays once made.
const QString kLock = ".default.xml.vessik.lock";
// The order counts, as string lists are compared item by item: the name that starts with a dot
// sorts before the plain one.
const QStringList kListAndLock = {kLock, "default.xml"};

// Holds an exclusive lock on a file, as another writer or a rewrite still
// writing its temporary file would, while alive: flock on POSIX (another open
// file conflicts even within one process), an exclusive open on Windows.
class Held {
public:
    // Tries once and does not wait; a conflict shows in locked(). The file is created when it is
    // missing. With share_read_write false, Windows opens the file with no sharing at all, as
    // against a byte-range lock on a shared file; POSIX takes the same flock either way.
    explicit Held(const QString& name, bool share_read_write = true) {
#ifdef _WIN32
        // Sharing everything lets another program open the file too, so that the conflict arises
        // at the lock itself and not at the open. With 0, a second open already fails.
        const DWORD share = share_read_write ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0;
        h_ = CreateFileW(reinterpret_cast<const wchar_t*>(name.utf16()), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
        OVERLAPPED at{};
        // Without sharing, a successful open is the whole lock. Otherwise the first byte is locked
        // exclusively; Windows allows a lock past the end of a file, so an empty lock file serves
        // as well.
        locked_ = h_ != INVALID_HANDLE_VALUE &&
                  (!share_read_write ||
                   LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
#else
        Q_UNUSED(share_read_write);
        // A descriptor open for reading is enough, as flock does not depend on the open mode.
        fd_ = open(QFile::encodeName(name).constData(), O_RDONLY | O_CREAT, 0644);
        // LOCK_NB makes a conflict fail at once. Hooks ask for the lock while the rewrite that
        // holds it is waiting for them to return, so a blocking call would hang there for good.
        locked_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
#endif
    }
    ~Held() {
#ifdef _WIN32
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
#else
        // Closing the descriptor lets go of the flock, since no duplicate of it was made. The file
        // itself stays on disk.
        if (fd_ >= 0) close(fd_);
#endif
    }
    // Construction does not report a conflict in any other way, so a test that depends on holding
    // the lock has to check this first.
    bool locked() const { return locked_; }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
#ifdef _WIN32
    HANDLE h_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool locked_ = false;
};

// Takes the lock through a temporary Held and gives it back before returning, so the answer is
// about that moment only. A missing file is created by the question, and then counts as free.
bool lock_is_free(const QString& name) { return Held(name).locked(); }

// A list in UTF-16, with a byte-order mark or without.
QByteArray utf16(const QString& text, bool big_endian, bool bom = true) {
    // QString already stores UTF-16 code units, so characters outside the basic plane need no
    // special care: their two surrogates go out one after the other.
    QByteArray out;
    // The mark is U+FEFF in the byte order of the text: FE FF for big-endian, FF FE for
    // little-endian.
    if (bom) out += big_endian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        // For "<", U+003C, hi is 00 and lo is 3C, giving 3C 00 in little-endian and 00 3C in
        // big-endian order.
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}
// 並 (U+4E26) and 主 (U+4E3B) hold the bytes of "&" and ";" in UTF-16LE, ☻ (U+263B) both in UTF-16BE.
const QString kAmpersandBytes = QString::fromUtf8("C:\\\xE4\xB8\xA6\xE4\xB8\xBB\xE2\x98\xBB.txt");
// The place marked %1 takes the path. The external DTD matters: as it is not read, an undeclared
// entity is no syntax error for the parser, and the reader has to look for entities itself. A
// search by single bytes would then take parts of kAmpersandBytes for one.
const QString kUtf16List = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE settings SYSTEM \"x.dtd\"><settings>"
                           "<OpenFile id=\"1\" FilePath=\"%1\"/></settings>";

// A rewrite's hook, set for one test: counts its calls and runs `what` at the first.
struct Hook {
    // The function installed as before_rename captures nothing and works on these static fields.
    // Two Hooks alive at once would therefore share one count and one action, and the first to go
    // would unhook both.
    static inline int calls = 0;
    static inline std::function<void()> what;
    explicit Hook(std::function<void()> at_first = {}) {
        calls = 0;
        what = std::move(at_first);
        vessik::list::testing::before_rename = [](const std::string&) {
            // The count goes up before the test, so the action runs at call 1 and not at a later
            // one. A rewrite that starts over comes here again; if the action changed the list
            // each time, the rewrite would find it changed each time as well.
            if (++calls == 1 && what) what();
        };
    }
    ~Hook() {
        // Takes the hook out before the action is dropped, and keeps later tests from running code
        // that refers to variables of a finished one.
        vessik::list::testing::before_rename = nullptr;
        what = nullptr;
    }
};

// Line ends are a bare LF here. Where a test expects freshly written bytes, it passes them through
// fixture::as_written first, while bytes put down by the test and left alone are compared as they
// are.
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
// As many UTF-16 units as the longest path a system allows.
const QByteArray kLongestPath =
    "\xE6\x96\x87" + QByteArray("\xF0\x9F\x98\x80").repeated(int(vessik::list::kMaxPathUnits / 2));
// Three entries in the exact form a rewrite gives, with one path under ids 1 and 3. A removal of
// that path must drop both, and an addition must get id 4.
const QByteArray kThree = kHead +
                          "<settings>\n"
                          "\t<OpenFile id=\"1\" FilePath=\"C:\\a.txt\"/>\n"
                          "\t<OpenFile id=\"2\" FilePath=\"D:\\docs\\plan.xlsx\"/>\n"
                          "\t<OpenFile id=\"3\" FilePath=\"C:\\a.txt\"/>\n"
                          "</settings>\n";
}  // namespace

class TestListFile : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempCwd> cwd_;

private slots:
    // Runs before each row of a table and not just once per function, so a list, lock file or
    // leftover from one row cannot reach the next.
    void init() { cwd_ = std::make_unique<fixture::TempCwd>(); }
    void cleanup() { cwd_.reset(); }

    void reads_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<Entries>("expected");
        QTest::newRow("as written") << kThree
                                    << Entries{{"1", "C:\\a.txt"}, {"2", "D:\\docs\\plan.xlsx"}, {"3", "C:\\a.txt"}};
        QTest::newRow("no entries") << QByteArray("<settings/>") << Entries{};
        QTest::newRow("nested, document order, any root name")
            << QByteArray("<list a='1'><OpenFile id='1' FilePath='p1'><OpenFile id='2' FilePath='p2'/></OpenFile>"
                          "<group><x><OpenFile id='3' FilePath='p3'/></x></group>text<!-- c --><?pi x?>"
                          "<OpenFile id='4' FilePath='p4'/></list>")
            << Entries{{"1", "p1"}, {"2", "p2"}, {"3", "p3"}, {"4", "p4"}};
        QTest::newRow("document element never counts")
            << QByteArray("<OpenFile id='0' FilePath='root'><OpenFile id='1' FilePath='child'/></OpenFile>")
            << Entries{{"1", "child"}};
        QTest::newRow("missing attributes read as empty")
            << QByteArray("<s><OpenFile FilePath='no id'/><OpenFile id='7'/><OpenFile/></s>")
            << Entries{{"", "no id"}, {"7", ""}, {"", ""}};
        QTest::newRow("other attributes and elements ignored")
            << QByteArray("<s><OpenFile extra='x' FilePath='p' id='1'/><openfile id='2' FilePath='q'/></s>")
            << Entries{{"1", "p"}};
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF<s><OpenFile id='1' FilePath='p'/></s>")
                                         << Entries{{"1", "p"}};
        QTest::newRow("escapes and non-ASCII")
            << QByteArray("<s><OpenFile id='1' FilePath='C:\\&amp;&lt;&gt;&quot;&apos;&#9;&#10;\xE6\x96\x87.txt'/></s>")
            << Entries{{"1", "C:\\&<>\"'\t\n\xE6\x96\x87.txt"}};
        QTest::newRow("OpenFile and its attributes under any prefix")
            << QByteArray("<s xmlns:p='urn:p'><p:OpenFile id='1' FilePath='a'/><OpenFile p:FilePath='b' id='2'/>"
                          "<t xmlns='urn:d'><OpenFile id='3' FilePath='c'/></t>"
                          "<v:OpenFile xmlns:v=\"urn:x\" id=\"4\" FilePath=\"d\"/><p:OpenFileX id='5'/>"
                          "<OpenFile p:FilePathX='x' p:Id='y' id='6'/></s>")
            << Entries{{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"6", ""}};
        QTest::newRow("prefixed entry and attributes between plain entries")
            << QByteArray("<settings xmlns:v=\"urn:x\"><OpenFile id=\"1\" FilePath=\"/home/u/a\"/>"
                          "<v:OpenFile v:id=\"2\" v:FilePath=\"/home/u/photos\"/>"
                          "<OpenFile id=\"3\" FilePath=\"/home/u/b\"/></settings>")
            << Entries{{"1", "/home/u/a"}, {"2", "/home/u/photos"}, {"3", "/home/u/b"}};
        QTest::newRow("ATTLIST default of a prefixed FilePath")
            << QByteArray("<!DOCTYPE s [<!ATTLIST OpenFile v:FilePath CDATA '/home/u/d'>]>"
                          "<s xmlns:v='urn:x'><OpenFile id='1'/><OpenFile id='2' v:FilePath='given'/></s>")
            << Entries{{"1", "/home/u/d"}, {"2", "given"}};
        QTest::newRow("unread parameter entity with nothing after it")
            << QByteArray("<!DOCTYPE s [<!ENTITY % more SYSTEM 'more.dtd'> %more;]><s><OpenFile id='1' FilePath='a'/></s>")
            << Entries{{"1", "a"}};
        QTest::newRow("unread parameter entity, then declarations that change no entry")
            << QByteArray("<!DOCTYPE s [<!ENTITY % more SYSTEM 'more.dtd'> %more; <!ATTLIST other note CDATA 'x'>"
                          "<!ENTITY % pe '<!ATTLIST other FilePath CDATA \"y\">'> %pe; <!ELEMENT s ANY>]>"
                          "<s><OpenFile id='1' FilePath='a'/><other/></s>")
            << Entries{{"1", "a"}};
        QTest::newRow("parameter entity declared, never used; its name in the text")
            << QByteArray("<!DOCTYPE s [<!ENTITY % pe '<!ATTLIST OpenFile FilePath CDATA \"x\">'>]>"
                          "<s><t>%pe;</t><OpenFile id='1' FilePath='a'/></s>")
            << Entries{{"1", "a"}};
        QTest::newRow("standalone: declarations after a parameter entity are read")
            << QByteArray("<?xml version='1.0' standalone='yes'?><!DOCTYPE s [<!ENTITY % more SYSTEM 'more.dtd'> %more;"
                          "<!ATTLIST OpenFile FilePath CDATA '/home/u/photos'>]><s><OpenFile id='1'/></s>")
            << Entries{{"1", "/home/u/photos"}};
        // The longest a path can be; four-byte characters count twice.
        QTest::newRow("FilePath of the greatest length")
            << "<s><OpenFile id='1' FilePath='" + kLongestPath + "'/></s>" << Entries{{"1", kLongestPath.toStdString()}};
        QTest::newRow("default namespace: still named OpenFile")
            << QByteArray("<settings xmlns='urn:x'><OpenFile id='1' FilePath='a'/><OpenFile id='2' FilePath='b'/>"
                          "</settings>")
            << Entries{{"1", "a"}, {"2", "b"}};
        QTest::newRow("attribute names are case-sensitive")
            << QByteArray("<s><OpenFile ID='1' filepath='x' Id='2' FILEPATH='y'/></s>") << Entries{{"", ""}};
        QTest::newRow("unread DTD: declared entities still expand")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd' [<!ENTITY a 'x&#38;#38;y'><!ENTITY b '1&a;2'>]>"
                          "<s><OpenFile id='1' FilePath='&b;&amp;'/></s>")
            << Entries{{"1", "1x&y2&"}};
        QTest::newRow("unread DTD: ATTLIST default with entities declared in the file")
            << QByteArray("<!DOCTYPE settings SYSTEM 'x.dtd' [<!ENTITY a 'q'>"
                          "<!ATTLIST OpenFile FilePath CDATA \"C:\\&a;b&amp;\">]>"
                          "<settings><OpenFile id='1'/><OpenFile id='2' FilePath='given'/></settings>")
            << Entries{{"1", "C:\\qb&"}, {"2", "given"}};
        QTest::newRow("unread DTD: ATTLIST defaults of other attributes and elements")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd' [<!ATTLIST OpenFile note CDATA '&nbsp;'>"
                          "<!ATTLIST other FilePath CDATA '&nbsp;'>]><s><OpenFile id='1' FilePath='a'/><other/></s>")
            << Entries{{"1", "a"}};
        QTest::newRow("unread DTD: the predefined entities")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd'><s><OpenFile id='1' FilePath='C:\\it&apos;s &amp; &lt;&gt;&quot;'/></s>")
            << Entries{{"1", "C:\\it's & <>\""}};
        QTest::newRow("unread DTD: an entry that comes out of an entity")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd' [<!ENTITY a 'x'><!ENTITY f \"<OpenFile id='1' FilePath='&#38;a;&#38;apos;'/>\">"
                          "<!ENTITY e '&f;'>]><s><g>&e;</g></s>")
            << Entries{{"1", "x'"}};
        QTest::newRow("unread external DTD and an external entity never used")
            << QByteArray("<!DOCTYPE s SYSTEM 'secret.txt' [<!ENTITY ext SYSTEM 'secret.txt'>]>"
                          "<s><OpenFile id='1' FilePath='kept'/></s>")
            << Entries{{"1", "kept"}};
        for (bool big_endian : {false, true}) {
            for (bool bom : {true, false}) {
                QTest::addRow("UTF-16%s%s, external DTD, characters holding the bytes of & and ;",
                              big_endian ? "BE" : "LE", bom ? "" : " without byte-order mark")
                    << utf16(kUtf16List.arg(kAmpersandBytes), big_endian, bom)
                    << Entries{{"1", kAmpersandBytes.toStdString()}};
            }
        }
        QTest::newRow("byte-order mark and a UTF-8 declaration")
            << QByteArray("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><s><OpenFile id='1' FilePath='caf\xC3\xA9'/></s>")
            << Entries{{"1", "caf\xC3\xA9"}};
    }
    void reads() {
        QFETCH(QByteArray, xml);
        QFETCH(Entries, expected);
        put("default.xml", xml);
        // Pieces smaller than a byte-order mark or a UTF-16 character read the same.
        for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, vessik::list::kReadChunk}) {
            const QString pieces = QString("in pieces of %1 bytes: ").arg(chunk);
            Entries got;
            try {
                got = vessik::list::read_entries(vessik::list::kFileName, chunk);
            } catch (const std::exception& e) {
                QFAIL(qPrintable(pieces + worded(e)));
            }
            if (!(got == expected)) qWarning("in pieces of %zu bytes", chunk);
            QCOMPARE(got, expected);
        }
    }

    void rejects_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        QTest::newRow("not well-formed") << QByteArray("<settings>\n<OpenFile id='1'>\n</settings>")
                                         << "default.xml is not a valid list: mismatched tag at line 3, column 3";
        QTest::newRow("empty file") << QByteArray() << "default.xml is not a valid list: no element found";
        QTest::newRow("undeclared prefix") << QByteArray("<s><p:OpenFile id='1' FilePath='a'/></s>")
                                           << "default.xml is not a valid list: unbound prefix";
        QTest::newRow("entity blow-up")
            << QByteArray("<!DOCTYPE s [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
                          "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
                          "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
                          "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
                          "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
                          "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>"
                          "<!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>]>"
                          "<s><OpenFile FilePath='&g;'/></s>")
            << "default.xml is not a valid list: limit on input amplification factor";
        QTest::newRow("NUL reference") << QByteArray("<s><OpenFile FilePath='a&#0;'/></s>")
                                       << "default.xml is not a valid list: reference to invalid character number";
        QTest::newRow("unread DTD: unknown entity in a path")
            << QByteArray("<!DOCTYPE settings SYSTEM 'x.dtd'><settings><OpenFile id='1' FilePath='C:\\a&nbsp;b'/>"
                          "</settings>")
            << "default.xml is not a valid list: an entity in an OpenFile cannot be expanded";
        QTest::newRow("entity declared inside a parameter entity")
            << QByteArray("<!DOCTYPE s [<!ENTITY % pe '<!ENTITY x \"y\">'> %pe;]><s><OpenFile FilePath='C:\\&x;'/></s>")
            << "default.xml is not a valid list: an entity in an OpenFile cannot be expanded";
        QTest::newRow("unread DTD: declared entity leading to an unknown one")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd' [<!ENTITY a '1&b;2'>]><s><OpenFile FilePath='&a;'/></s>")
            << "default.xml is not a valid list: an entity in an OpenFile cannot be expanded";
        QTest::newRow("unread DTD: unknown entity among the entries")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd'><s><OpenFile id='1' FilePath='a'/>&more;</s>")
            << "default.xml is not a valid list: the entity &more; cannot be expanded";
        QTest::newRow("external parsed entity among the entries")
            << QByteArray("<!DOCTYPE settings [<!ENTITY more SYSTEM \"more.xml\">]>"
                          "<settings><OpenFile id='1' FilePath='a'/>&more;</settings>")
            << "default.xml is not a valid list: the entity &more; stands for the file more.xml, which is never read";
        QTest::newRow("external parsed entity inside an internal one")
            << QByteArray("<!DOCTYPE s [<!ENTITY more SYSTEM 'more.xml'><!ENTITY all '&more;'>]><s>&all;</s>")
            << "default.xml is not a valid list: the entity &more; stands for the file more.xml, which is never read";
        QTest::newRow("unread DTD: ATTLIST default of FilePath with an entity declared there")
            << QByteArray("<!DOCTYPE settings SYSTEM 'x.dtd' [<!ATTLIST OpenFile FilePath CDATA \"C:\\a&nbsp;b\">]>"
                          "<settings><OpenFile id='1'/></settings>")
            << "default.xml is not a valid list: the default of FilePath for OpenFile uses an entity that cannot be "
               "expanded";
        QTest::newRow("unread DTD: ATTLIST default of a prefixed FilePath")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd' [<!ATTLIST OpenFile v:FilePath CDATA 'C:\\a&n;'>]>"
                          "<s xmlns:v='urn:x'><OpenFile id='1'/></s>")
            << "default.xml is not a valid list: the default of v:FilePath for OpenFile uses an entity that cannot "
               "be expanded";
        QTest::newRow("unread DTD: ATTLIST default of a prefixed OpenFile's id")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd' [<!ATTLIST v:OpenFile id CDATA '1&n;'>]>"
                          "<s xmlns:v='urn:x'><v:OpenFile FilePath='a'/></s>")
            << "default.xml is not a valid list: the default of id for OpenFile uses an entity that cannot be expanded";
        QTest::newRow("unread DTD: an entry out of an entity, with an unknown entity in its path")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd' [<!ENTITY f \"<OpenFile id='1' FilePath='&#38;nbsp;'/>\">"
                          "<!ENTITY e '&f;'>]><s>&e;</s>")
            << "default.xml is not a valid list: an entity in an OpenFile cannot be expanded";
        QTest::newRow("UTF-16, unread DTD: unknown entity in a path")
            << utf16(kUtf16List.arg("C:\\a&nbsp;b"), false)
            << "default.xml is not a valid list: an entity in an OpenFile cannot be expanded";
        QTest::newRow("byte-order mark against the declared encoding")
            << QByteArray("\xEF\xBB\xBF<?xml version='1.0' encoding='iso-8859-1'?><s><OpenFile FilePath='caf\xC3\xA9'/></s>")
            << "default.xml is not a valid list: the byte-order mark says UTF-8 but the declaration says iso-8859-1";
        QTest::newRow("invalid UTF-8") << QByteArray("<s><OpenFile FilePath='\xC3\x28'/></s>")
                                       << "default.xml is not a valid list: not well-formed (invalid token)";
        QTest::newRow("ATTLIST default after an unread parameter entity")
            << QByteArray("<!DOCTYPE settings [<!ENTITY % more SYSTEM \"more.dtd\"> %more;\n"
                          "<!ATTLIST OpenFile FilePath CDATA \"/home/u/photos\">]>\n"
                          "<settings><OpenFile id=\"1\" FilePath=\"/home/u/a\"/><OpenFile id=\"2\"/></settings>")
            << "default.xml is not a valid list: the declaration of OpenFile's attributes after the parameter entity "
               "%more; is skipped, as that entity is not read at line 2, column 11";
        QTest::newRow("ATTLIST of a prefixed OpenFile after an unread parameter entity, unread DTD")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd' [<!ENTITY % more SYSTEM 'more.dtd'> %more; <!ENTITY e 'x'>"
                          "<!ATTLIST v:OpenFile v:id CDATA '2'>]><s xmlns:v='urn:x'><v:OpenFile FilePath='a'/></s>")
            << "default.xml is not a valid list: the declaration of OpenFile's attributes after the parameter entity "
               "%more; is skipped";
        QTest::newRow("ATTLIST of OpenFile in a parameter entity that is not expanded")
            << QByteArray("<!DOCTYPE s [<!ENTITY % pe '<!ATTLIST\tOpenFile FilePath CDATA \"/home/u/photos\">'> %pe;]>"
                          "<s><OpenFile id='1'/></s>")
            << "default.xml is not a valid list: the parameter entity %pe; declares attributes of OpenFile, but is not "
               "expanded at line 1, column 83";
        QTest::newRow("parameter entity declared after an unread one, holding an ATTLIST of OpenFile")
            << QByteArray("<!DOCTYPE s [<!ENTITY % more SYSTEM 'more.dtd'> %more;"
                          "<!ENTITY % pe '&#60;!ATTLIST OpenFile FilePath CDATA \"/home/u/photos\">'> %pe;]>"
                          "<s><OpenFile id='1'/></s>")
            << "default.xml is not a valid list: the declaration of the parameter entity pe after the parameter entity "
               "%more; is skipped";
        // Converted from UTF-16, a long name reaches the reader in pieces.
        const QString long_name = QString("p").repeated(3000);
        QTest::newRow("UTF-16: ATTLIST after a long-named unread parameter entity")
            << utf16("<!DOCTYPE s [<!ENTITY % " + long_name + " SYSTEM 'more.dtd'> %" + long_name +
                         "; <!ATTLIST OpenFile FilePath CDATA 'x'>]><s><OpenFile id='1'/></s>",
                     false)
            << "default.xml is not a valid list: the declaration of OpenFile's attributes after the parameter entity %" +
                   long_name + "; is skipped";
        QTest::newRow("external DTD, an entry without FilePath")
            << QByteArray("<!DOCTYPE settings SYSTEM \"settings.dtd\">\n<settings><OpenFile id=\"1\" FilePath=\"/a\"/>"
                          "<OpenFile id=\"2\"/></settings>")
            << "default.xml is not a valid list: an OpenFile has no FilePath, and the external DTD settings.dtd, which is "
               "never read, may give it one at line 2, column 43";
        QTest::newRow("external DTD, an entry without id")
            << QByteArray("<!DOCTYPE s SYSTEM 'x.dtd'><s><v:OpenFile xmlns:v='urn:x' v:FilePath='/a'/></s>")
            << "default.xml is not a valid list: an OpenFile has no id, and the external DTD x.dtd, which is never read, "
               "may give it one";
        QTest::newRow("unread parameter entity, an entry without FilePath")
            << QByteArray("<!DOCTYPE s [<!ENTITY % more SYSTEM 'more.dtd'> %more;]><s><OpenFile id='1'/></s>")
            << "default.xml is not a valid list: an OpenFile has no FilePath, and the parameter entity %more;, which is "
               "never read, may give it one";
        QTest::newRow("FilePath and a prefixed FilePath")
            << QByteArray("<s xmlns:v='urn:x'>\n  <OpenFile id='1' FilePath='a' v:FilePath='b'/></s>")
            << "default.xml is not a valid list: an OpenFile has both FilePath and v:FilePath, and which one is meant "
               "cannot be told at line 2, column 3";
        QTest::newRow("ids of two namespaces")
            << QByteArray("<s xmlns:v='urn:x' xmlns:w='urn:y'><OpenFile w:id='1' FilePath='a' v:id='2'/></s>")
            << "default.xml is not a valid list: an OpenFile has both w:id and v:id";
        QTest::newRow("FilePath given and a prefixed one by default")
            << QByteArray("<!DOCTYPE s [<!ATTLIST OpenFile v:FilePath CDATA 'd'>]><s xmlns:v='urn:x'>"
                          "<OpenFile id='1' FilePath='a'/></s>")
            << "default.xml is not a valid list: an OpenFile has both FilePath and v:FilePath";
        QTest::newRow("FilePath one longer than any system allows")
            << "<s>\n<OpenFile id='1' FilePath='" + kLongestPath + "a'/></s>"
            << "default.xml is not a valid list: a FilePath is longer than any system allows (over 32767 characters) at "
               "line 2, column 1";
    }
    void rejects() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        put("default.xml", xml);
        for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, vessik::list::kReadChunk}) {
            const QString pieces = QString("in pieces of %1 bytes: ").arg(chunk);
            try {
                vessik::list::read_entries(vessik::list::kFileName, chunk);
                QFAIL(qPrintable(pieces + "read a broken list"));
            } catch (const vessik::list::Error& e) {
                QVERIFY2(worded(e).startsWith(message), qPrintable(pieces + worded(e)));
            }
        }
    }

    // Converted from Latin-1 or UTF-16, the prolog reaches the reader in pieces of
    // 1,024 bytes, and a piece may start with a quote or "%" inside a comment, or cut a
    // name or a run of spaces: the declaration skipped after %more; is seen all the same.
    void skipped_declaration_seen_in_any_encoding_data() {
        QTest::addColumn<QByteArray>("xml");
        const QString e = QString::fromUtf8("\xC3\xA9");
        struct Shape {
            const char* name;
            QString before;   // between the DOCTYPE's start and %more;
            QString between;  // between %more; and the ATTLIST
            QString element;  // the ATTLIST's element name
        };
        QList<Shape> shapes;
        for (int n : {508, 509, 510, 511})
            for (const char* tail : {"\"x\"", "'x'", "%x;", "%"})
                shapes.push_back({"comment", "<!--" + e.repeated(n) + tail + "-->", " ", "OpenFile"});
        for (int n : {509, 510})
            shapes.push_back({"processing instruction", "<?pi a" + e.repeated(n) + "\"x\"?>", " ", "OpenFile"});
        for (int n : {1019, 1020, 1021, 2100})
            shapes.push_back({"prefix", "", " ", QString("p").repeated(n) + ":OpenFile"});
        for (int n : {1020, 1024, 2100}) shapes.push_back({"spaces", "", QString(" ").repeated(n), "OpenFile"});
        const QString kinds[] = {"UTF-8", "ISO-8859-1", "UTF-16LE", "UTF-16BE", "UTF-16LE, no mark"};
        for (const QString& kind : kinds)
            for (const Shape& shape : shapes) {
                const QString declared = kind.startsWith("UTF-16") ? "UTF-16" : kind;
                const QString text = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?><!DOCTYPE settings [" +
                                     shape.before + "<!ENTITY % more SYSTEM \"more.dtd\"> %more;" + shape.between +
                                     "<!ATTLIST " + shape.element + " FilePath CDATA \"/home/u/photos\">]>\n"
                                     "<settings><OpenFile id=\"1\" FilePath=\"/a\"/><OpenFile id=\"2\"/></settings>";
                QByteArray xml = kind == "UTF-8"        ? text.toUtf8()
                                 : kind == "ISO-8859-1" ? text.toLatin1()
                                                        : utf16(text, kind == "UTF-16BE", !kind.endsWith("no mark"));
                QTest::addRow("%s, %s of %d", qPrintable(kind), shape.name,
                              int(shape.before.size() + shape.between.size() + shape.element.size()))
                    << xml;
            }
    }
    void skipped_declaration_seen_in_any_encoding() {
        QFETCH(QByteArray, xml);
        put("default.xml", xml);
        for (size_t chunk : {size_t{1}, size_t{3}, size_t{1000}, vessik::list::kReadChunk}) {
            try {
                const Entries read = vessik::list::read_entries(vessik::list::kFileName, chunk);
                QFAIL(qPrintable(QString("in pieces of %1 bytes, read %2 entries").arg(chunk).arg(read.size())));
            } catch (const vessik::list::Error& e) {
                QVERIFY2(worded(e).startsWith("default.xml is not a valid list: the declaration of OpenFile's "
                                                      "attributes after the parameter entity %more; is skipped"),
                         qPrintable(worded(e)));
            }
        }
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::add_path("/b"));
        QCOMPARE(slurp("default.xml"), xml);
    }

    // An entity chain under an unread DTD is checked once however many entries use
    // it, or a long list of such entries would take quadratic time to read.
    void entity_chain_walked_once() {
        // The entities run from e0 to e300, each giving one x and then the next, with "end" at the
        // last. Following the chain afresh for each of the 1000 entries would take 161500 steps;
        // walking each entity once takes 301.
        const int chain = 300, entries = 1000;
        QByteArray xml = "<!DOCTYPE s SYSTEM 'x.dtd' [";
        for (int i = 0; i < chain; ++i)
            xml += "<!ENTITY e" + QByteArray::number(i) + " 'x&e" + QByteArray::number(i + 1) + ";'>";
        xml += "<!ENTITY e" + QByteArray::number(chain) + " 'end'>]><s>";
        // The starting points go round the chain, so entries enter it at different places and what
        // is remembered has to hold per entity, not per whole chain.
        for (int i = 0; i < entries; ++i)
            xml += "<OpenFile id='1' FilePath='&e" + QByteArray::number(i % chain) + ";'/>";
        put("default.xml", xml + "</s>");
        // The counter is global and earlier reads may have raised it, so it starts again from zero
        // right before the read being measured.
        vessik::list::testing::entities_walked = 0;
        const Entries read = vessik::list::read_entries();
        QCOMPARE(read.size(), size_t(entries));
        // The last entry is number 999 and starts at e99, since 999 modulo 300 is 99. From there
        // the chain gives 300 - 99 = 201 letters x before "end".
        QCOMPARE(read.back().file_path, std::string(chain - (entries - 1) % chain, 'x') + "end");
        QCOMPARE(vessik::list::testing::entities_walked, size_t(chain + 1));
    }

    void missing_file_is_named() {
        try {
            vessik::list::read_entries();
            QFAIL("read a missing list");
        } catch (const vessik::list::Error& e) {
            QCOMPARE(worded(e), "cannot read default.xml: No such file or directory");
        }
    }

    // Another file named by the list is never read: an external DTD is passed over,
    // an entity that brings another file's text refuses the list.
    void external_files_never_read() {
        // The other file holds a complete entry with id 9, so if its text did get in, an extra
        // entry would show in the comparison.
        put("secret.txt", "<OpenFile id='9' FilePath='leaked'/>");
        put("default.xml", "<!DOCTYPE s SYSTEM 'secret.txt'><s><OpenFile id='1' FilePath='kept'/></s>");
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", "kept"}}));
        put("default.xml", "<!DOCTYPE s [<!ENTITY ext SYSTEM 'secret.txt'>]><s><OpenFile id='1' FilePath='kept'/>&ext;</s>");
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::read_entries());
        // An addition reads the list before writing it, so it meets the same refusal, and the
        // bytes must stay as they were.
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::add_path("x"));
        QCOMPARE(slurp("default.xml"),
                 QByteArray("<!DOCTYPE s [<!ENTITY ext SYSTEM 'secret.txt'>]><s><OpenFile id='1' FilePath='kept'/>&ext;</s>"));
    }

    // The column after holds the entire file, so a row checks layout, escaping and ids at once.
    void rewrites_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("add to an empty list")
            << QByteArray("<settings/>") << true << "C:\\a.txt"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"C:\\a.txt\"/>\n</settings>\n";
        // Two entries make the new id 3, although an entry already has it. Ids are thus not
        // unique, and nothing may use them to find an entry.
        QTest::newRow("add: id is the old count + 1, ids not renumbered")
            << QByteArray("<s><OpenFile id='1' FilePath='a'/><OpenFile id='3' FilePath='b'/></s>") << true << "c"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"a\"/>\n\t<OpenFile id=\"3\" FilePath=\"b\"/>\n"
                       "\t<OpenFile id=\"3\" FilePath=\"c\"/>\n</settings>\n";
        QTest::newRow("add escapes & < \" > and nothing else")
            << QByteArray("<settings/>") << true << "C:\\R&D <new> \"x\" it's \xE6\x96\x87.txt"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"C:\\R&amp;D &lt;new&gt; &quot;x&quot; it's "
                       "\xE6\x96\x87.txt\"/>\n</settings>\n";
        // Written as they are, these characters would come back as spaces at the next read,
        // because XML normalises white space in attributes.
        QTest::newRow("add keeps tab, LF and CR as references")
            << QByteArray("<settings/>") << true << "a\tb\nc\rd"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"a&#9;b&#10;c&#13;d\"/>\n</settings>\n";
        QTest::newRow("add writes a missing id as empty")
            << QByteArray("<s><OpenFile FilePath='a'/></s>") << true << "b"
            << kHead + "<settings>\n\t<OpenFile id=\"\" FilePath=\"a\"/>\n\t<OpenFile id=\"2\" FilePath=\"b\"/>\n"
                       "</settings>\n";
        // The closing line, "</settings>" and its line feed, is 12 bytes long. Cutting it off
        // leaves room for the fourth entry.
        QTest::newRow("add the same path again") << kThree << true << "C:\\a.txt"
                                                 << kThree.chopped(12) +
                                                        "\t<OpenFile id=\"4\" FilePath=\"C:\\a.txt\"/>\n</settings>\n";
        QTest::newRow("remove every duplicate, ids kept")
            << kThree << false << "C:\\a.txt"
            << kHead + "<settings>\n\t<OpenFile id=\"2\" FilePath=\"D:\\docs\\plan.xlsx\"/>\n</settings>\n";
        // With no entries left, the root is written as one empty element and not as an opening and
        // a closing tag.
        QTest::newRow("remove the last entry") << QByteArray("<settings><OpenFile id='5' FilePath='x'/></settings>")
                                               << false << "x" << kHead + "<settings/>\n";
        QTest::newRow("remove matches exactly: case and slashes differ") << kThree << false << "c:/A.TXT" << kThree;
        QTest::newRow("remove matches exactly: letter case alone differs") << kThree << false << "C:\\A.txt" << kThree;
        QTest::newRow("remove matches exactly: slashes alone differ") << kThree << false << "C:/a.txt" << kThree;
        QTest::newRow("ids are copied escaped")
            << QByteArray("<s><OpenFile id='&lt;1&amp;&quot;&gt;' FilePath='a'/></s>") << false << "zzz"
            << kHead + "<settings>\n\t<OpenFile id=\"&lt;1&amp;&quot;&gt;\" FilePath=\"a\"/>\n</settings>\n";
        QTest::newRow("a prefixed entry is kept, in the plain form")
            << QByteArray("<settings xmlns:v='urn:x'><v:OpenFile id='1' FilePath='a'/></settings>") << true << "b"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"a\"/>\n\t<OpenFile id=\"2\" FilePath=\"b\"/>\n"
                       "</settings>\n";
        // A removal that matches nothing still rewrites the list: the root's name and attribute,
        // the comment, the group and the entry's extra attribute disappear, while ids, paths and
        // their order stay.
        QTest::newRow("remove an absent path still normalises")
            << QByteArray("<list v='2'><!-- mine --><g><OpenFile  FilePath='a' id='1' x='y'/></g>"
                          "<OpenFile id='2' FilePath='b'></OpenFile></list>")
            << false << "zzz"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"a\"/>\n\t<OpenFile id=\"2\" FilePath=\"b\"/>\n"
                       "</settings>\n";
    }
    void rewrites() {
        QFETCH(QByteArray, before);
        QFETCH(bool, add);
        QFETCH(QString, path);
        QFETCH(QByteArray, after);
        put("default.xml", before);
        if (add)
            vessik::list::add_path(path.toStdString());
        else
            vessik::list::remove_path(path.toStdString());
        QCOMPARE(slurp("default.xml"), fixture::as_written(after));
        // Besides the content, this shows that the temporary file is gone and that the lock file
        // remains.
        QCOMPARE(files_here(), kListAndLock);
    }

    void saved_paths_read_back_unchanged_data() {
        QTest::addColumn<QString>("path");
        // The text "&amp;" is part of the path here. Its ampersand has to be escaped once more
        // when saved, or the path would come back with a bare "&".
        QTest::newRow("markup characters") << "C:\\a&amp;b<c>\"d\"'e'";
        QTest::newRow("white space") << " lead\ttab\nline\r\ncrlf trail ";
        QTest::newRow("non-ASCII") << QString::fromUtf8("D:\\用户\\文档\\計劃 ✓ 😀.txt");
        QTest::newRow("empty") << "";
    }
    void saved_paths_read_back_unchanged() {
        QFETCH(QString, path);
        put("default.xml", "<settings/>");
        vessik::list::add_path(path.toStdString());
        // The second addition reads the first path back and writes it out again, so the path has
        // made the trip twice by the time it is compared.
        vessik::list::add_path("after");
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", path.toStdString()}, {"2", "after"}}));
    }

    // Bytes a list cannot carry: saved, they would leave a list that no longer reads.
    void unstorable_paths_are_refused_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("storable");
        // C0 AF is the slash, 2F, spelled in two bytes where one is enough. UTF-8 forbids such
        // longer spellings; the next two rows do the same with three and four bytes.
        QTest::newRow("overlong, two bytes") << QByteArray("a\xC0\xAF") << false;
        QTest::newRow("overlong, three bytes") << QByteArray("a\xE0\x80\xAF") << false;
        QTest::newRow("overlong, four bytes") << QByteArray("a\xF0\x80\x80\xAF") << false;
        // ED A0 80 would decode to U+D800, half of a surrogate pair and not a character of its
        // own.
        QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80") << false;
        // F4 90 80 80 would decode to U+110000, one past the last code point. The row with F4 8F
        // BF BF is that last one and has to be accepted, so the two fix the limit from both sides.
        QTest::newRow("past U+10FFFF") << QByteArray("a\xF4\x90\x80\x80") << false;
        QTest::newRow("cut short") << QByteArray("a\xE6\x96") << false;
        // The literal is split because b is a hexadecimal digit: written in one piece, it would
        // become part of the escape before it.
        QTest::newRow("stray continuation byte") << QByteArray("a\x80" "b") << false;
        QTest::newRow("control character") << QByteArray("a\x01") << false;
        // Sound UTF-8 this time, but XML leaves U+FFFE out of the characters a document may hold.
        // The control character above is refused on the same ground.
        QTest::newRow("U+FFFE") << QByteArray("a\xEF\xBF\xBE") << false;
        QTest::newRow("U+10FFFF, the last character") << QByteArray("a\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("U+E000, just past the surrogates") << QByteArray("a\xEE\x80\x80") << true;
    }
    void unstorable_paths_are_refused() {
        QFETCH(QByteArray, path);
        QFETCH(bool, storable);
        put("default.xml", kThree);
        // storable and add_path have to agree: what the first refuses, the second must throw on,
        // and what it accepts must read back the same.
        QCOMPARE(vessik::list::storable(path.toStdString()), storable);
        if (storable) {
            vessik::list::add_path(path.toStdString());
            QCOMPARE(vessik::list::read_entries().back().file_path, path.toStdString());
            return;
        }
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::add_path(path.toStdString()));
        QCOMPARE(slurp("default.xml"), kThree);
    }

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
        // Made without a function, the trap refuses nothing and just records the steps in order.
        fixture::StepTrap trap;
        vessik::list::add_path("b");
        const auto& steps = trap.steps();
        const auto first_rename = std::find_if(steps.begin(), steps.end(), fixture::is_rename);
        // Checked before the loop below, which would otherwise run over the whole record and
        // compare steps that belong to no rename.
        QVERIFY2(first_rename != steps.end(), qPrintable(trap.names().join(' ')));
        QStringList before_rename;
        for (auto step = steps.begin(); step != first_rename; ++step) before_rename << fixture::name_of(*step);
        // The exact list rules out a missing flush, one that comes before the writing, and one
        // that comes after the rename.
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
        // Not even the lock file may appear, so a rewrite has to find the list before it makes its
        // lock.
        QCOMPARE(files_here(), QStringList{});
    }

    // A drop's paths in one rewrite give the very file that adding them one by one gives.
    void drop_is_one_rewrite_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("paths");
        // The path a is given twice and must be stored twice, as a drop does not weed out
        // duplicates.
        QTest::newRow("onto an empty list") << QByteArray("<settings/>") << QStringList{"a", "b & <c>", "a"};
        QTest::newRow("onto ids with gaps and a missing id")
            << QByteArray("<s><OpenFile id='1' FilePath='x'/><OpenFile FilePath='y'/><OpenFile id='9' FilePath='z'/></s>")
            << QStringList{"p\tq", QString::fromUtf8("D:\\\xE6\x96\x87"), "", "z"};
        QTest::newRow("onto a hand-made list, nested and prefixed")
            << QByteArray("<l xmlns:v='urn:x'><g><v:OpenFile id='4' FilePath='x'/></g><OpenFile id='2' FilePath='y'/></l>")
            << QStringList{"n1", "n2"};
        // Nothing to add means no rewrite at all: the nested layout stays, and the hook count must
        // be 0. This differs from a removal without a match, which does write.
        QTest::newRow("no paths: a hand-made list stays as it is")
            << QByteArray("<l><g><OpenFile id='4' FilePath='x'/></g></l>") << QStringList{};
    }
    void drop_is_one_rewrite() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, paths);
        // The copy for comparison lives in a folder of its own, so that its lock and temporary
        // files do not mix with those of the list beside it.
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
            // The hook is called once per attempt to put a new list in place, so 1 shows that
            // several paths went in together.
            QCOMPARE(Hook::calls, paths.isEmpty() ? 0 : 1);
        }
        QCOMPARE(slurp("default.xml"), slurp("one-by-one/default.xml"));
        const vessik::list::Snapshot read = vessik::list::read_list();
        // What add_paths returns must equal a fresh read, in paths and in stamp, also when no path
        // was given and nothing was written. A caller can then go on from it without reading the
        // file again.
        QVERIFY(wrote.paths == read.paths);
        QVERIFY(wrote.stamp == read.stamp);
        QVERIFY(wrote.stamp == vessik::list::stamp_of());
    }

    void failed_drop_saves_none_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("block_write");
        // The unstorable path comes last in this row and first in the next. In both, the good
        // paths must stay out of the list, so the refusal has to cover the drop as a whole.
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
                // QFile::rename does not replace an existing file, so the old list has to go
                // first. A failing QVERIFY in here leaves the lambda only: the failure is
                // recorded, but the rewrite still goes on.
                QVERIFY(QFile::remove("default.xml"));
                QVERIFY(QFile::rename("theirs.xml", "default.xml"));
            } else {
                // Written into the existing file, so a rewrite cannot count on the file's identity
                // alone to notice the change.
                put("default.xml", theirs);
            }
        });
        const vessik::list::Snapshot wrote =
            add ? vessik::list::add_path("mine") : vessik::list::remove_path("a");
        // The first call belongs to the attempt that was given up and the second to the one that
        // landed. A count of 1 would mean that the other program's change was overwritten unseen.
        QCOMPARE(Hook::calls, 2);
        // Ids follow from the newer list: with three entries in it, mine becomes the fourth. After
        // the removal of a, the remaining entries keep ids 2 and 3.
        const QByteArray expected = add ? fixture::list_of({"a", "b", "theirs", "mine"})
                                        : QByteArray(kHead + "<settings>\n\t<OpenFile id=\"2\" FilePath=\"b\"/>\n"
                                                             "\t<OpenFile id=\"3\" FilePath=\"theirs\"/>\n</settings>\n");
        QCOMPARE(slurp("default.xml"), fixture::as_written(expected));
        QVERIFY(wrote.paths == vessik::list::read_list().paths);
        QVERIFY(wrote.stamp == vessik::list::stamp_of());
        QCOMPARE(files_here(), kListAndLock);
    }

    // From its read to its rename a rewrite holds the lock; then it lets go.
    void rewrite_holds_the_lock() {
        put("default.xml", kThree);
        // Starts as true, so the test fails also when the hook does not run or finds the lock
        // free.
        bool free_meanwhile = true;
        {
            // Asks from inside the rewrite, just before its rename. This works within one process
            // because the attempt opens the lock file a second time, and the two opens conflict.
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
            const QString holder = QString("; it is held by test_listfile (process %1)").arg(getpid());
#else
            const QString holder;
#endif
            QCOMPARE(error, "cannot change default.xml: another program has held its lock (" + kLock +
                                ") for 0.3 seconds" + holder);
            QCOMPARE(slurp("default.xml"), kThree);
            // The rewrite that gave up lets go of the lock once it gets it: neither later
            // changes nor scripts are kept waiting by it.
            QTRY_VERIFY(lock_is_free(kLock));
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
        // Each name misses the form of a temporary file in some way: no leading dot, another
        // list's name, something after .tmp, or a middle part that is not exactly eight letters
        // and digits. Ab3xY9q has seven, Ab3xY9q2x nine, and Ab3x-Y9q has a hyphen.
        const QStringList users = {"default.xml.tmp", ".default.xml.tmp", ".default.xml.vessik-notmine.tmp",
                                   ".other.xml.vessik-Ab3xY9q2.tmp", "default.xml.vessik-Ab3xY9q2.tmp",
                                   ".default.xml.vessik-Ab3x-Y9q.tmp", ".default.xml.vessik-Ab3xY9q.tmp",
                                   ".default.xml.vessik-Ab3xY9q2x.tmp", ".default.xml.vessik-Ab3xY9q2.tmp.bak"};
        for (const QString& name : users) put(name, "mine");
        put(".default.xml.vessik-Ab3xY9q2.tmp", "half a list");
        // Makes sure that the name used for the leftover does have the right form, so its
        // disappearance below is owed to the rule and not to chance.
        QVERIFY(vessik::platform::is_temporary_of("default.xml", ".default.xml.vessik-Ab3xY9q2.tmp"));
        vessik::list::add_path("a");
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", "a"}}));
        QStringList expected = users;
        expected << "default.xml" << kLock;
        // Both lists are sorted the same way, as which files are left matters here and not their
        // order.
        expected.sort();
        QStringList here = files_here();
        here.sort();
        QCOMPARE(here, expected);
        // Being listed is not enough: the contents show that none of these files was used as a
        // temporary file and overwritten.
        for (const QString& name : users) QCOMPARE(slurp(name), QByteArray("mine"));
    }

    // A temporary file that another rewrite still writes is never taken from it;
    // once that one is gone, its file is a leftover.
    void leftover_in_use_is_kept() {
        put("default.xml", "<settings/>");
        const QString theirs = ".default.xml.vessik-InUse123.tmp";
        {
            // The name has the right form, so the lock alone protects it. A rewrite has to test
            // for that lock before it deletes, and must pass over the file without failing.
            Held writer(theirs, false);
            QVERIFY(QFile::exists(theirs));
            vessik::list::add_path("a");
            QVERIFY(QFile::exists(theirs));
        }
        // The writer is gone and its lock with it, so this rewrite finds the same file free and
        // clears it away.
        vessik::list::add_path("b");
        QCOMPARE(files_here(), kListAndLock);
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", "a"}, {"2", "b"}}));
    }
};

// No application object is needed, since nothing here waits for events. The generated moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_APPLESS_MAIN(TestListFile)
#include "test_listfile.moc"
