#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "list/listfile.h"
#include "panel_fixture.h"
#include "platform/replace_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <csignal>
#endif

using vessik::list::Entry;
using Entries = std::vector<Entry>;
Q_DECLARE_METATYPE(Entries)

using fixture::put;
using fixture::slurp;

namespace {

// While alive, no new list can be put in place of default.xml, though it can still
// be read: files may not grow past a few bytes (POSIX; root is not exempt), or
// another program holds the list open for reading only (Windows).
class WriteBlock {
public:
    WriteBlock() {
#ifdef _WIN32
        held_ = CreateFileW(L"default.xml", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
#else
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = 16;
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
#endif
    }
    ~WriteBlock() {
#ifdef _WIN32
        CloseHandle(held_);
#else
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_DFL);
#endif
    }
    WriteBlock(const WriteBlock&) = delete;
    WriteBlock& operator=(const WriteBlock&) = delete;

private:
#ifdef _WIN32
    HANDLE held_;
#else
    rlimit old_{};
#endif
};

QStringList files_here() { return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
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
        QTest::newRow("namespaced names are other names")
            << QByteArray("<s xmlns:p='urn:p'><p:OpenFile id='1' FilePath='a'/><OpenFile p:FilePath='b' id='2'/>"
                          "<t xmlns='urn:d'><OpenFile id='3' FilePath='c'/></t></s>")
            << Entries{{"2", ""}, {"3", "c"}};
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
        QTest::newRow("byte-order mark and a UTF-8 declaration")
            << QByteArray("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><s><OpenFile id='1' FilePath='caf\xC3\xA9'/></s>")
            << Entries{{"1", "caf\xC3\xA9"}};
    }
    void reads() {
        QFETCH(QByteArray, xml);
        QFETCH(Entries, expected);
        put("default.xml", xml);
        QCOMPARE(vessik::list::read_entries(), expected);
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
        QTest::newRow("byte-order mark against the declared encoding")
            << QByteArray("\xEF\xBB\xBF<?xml version='1.0' encoding='iso-8859-1'?><s><OpenFile FilePath='caf\xC3\xA9'/></s>")
            << "default.xml is not a valid list: the byte-order mark says UTF-8 but the declaration says iso-8859-1";
        QTest::newRow("invalid UTF-8") << QByteArray("<s><OpenFile FilePath='\xC3\x28'/></s>")
                                       << "default.xml is not a valid list: not well-formed (invalid token)";
    }
    void rejects() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        put("default.xml", xml);
        try {
            vessik::list::read_entries();
            QFAIL("read a broken list");
        } catch (const vessik::list::Error& e) {
            QVERIFY2(QString(e.what()).startsWith(message), e.what());
        }
    }

    void missing_file_is_named() {
        try {
            vessik::list::read_entries();
            QFAIL("read a missing list");
        } catch (const vessik::list::Error& e) {
            QCOMPARE(QString(e.what()), "cannot read default.xml: No such file or directory");
        }
    }

    void external_entity_not_read() {
        put("secret.txt", "<OpenFile id='9' FilePath='leaked'/>");
        put("default.xml",
            "<!DOCTYPE s [<!ENTITY ext SYSTEM 'secret.txt'>]>"
            "<s><OpenFile id='1' FilePath='kept'/>&ext;</s>");
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", "kept"}}));
        put("default.xml", "<!DOCTYPE s SYSTEM 'secret.txt'><s><OpenFile id='1' FilePath='kept'/></s>");
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", "kept"}}));
    }

    void rewrites_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("add to an empty list")
            << QByteArray("<settings/>") << true << "C:\\a.txt"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"C:\\a.txt\"/>\n</settings>\n";
        QTest::newRow("add: id is the old count + 1, ids not renumbered")
            << QByteArray("<s><OpenFile id='1' FilePath='a'/><OpenFile id='3' FilePath='b'/></s>") << true << "c"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"a\"/>\n\t<OpenFile id=\"3\" FilePath=\"b\"/>\n"
                       "\t<OpenFile id=\"3\" FilePath=\"c\"/>\n</settings>\n";
        QTest::newRow("add escapes & < \" > and nothing else")
            << QByteArray("<settings/>") << true << "C:\\R&D <new> \"x\" it's \xE6\x96\x87.txt"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"C:\\R&amp;D &lt;new&gt; &quot;x&quot; it's "
                       "\xE6\x96\x87.txt\"/>\n</settings>\n";
        QTest::newRow("add keeps tab, LF and CR as references")
            << QByteArray("<settings/>") << true << "a\tb\nc\rd"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"a&#9;b&#10;c&#13;d\"/>\n</settings>\n";
        QTest::newRow("add writes a missing id as empty")
            << QByteArray("<s><OpenFile FilePath='a'/></s>") << true << "b"
            << kHead + "<settings>\n\t<OpenFile id=\"\" FilePath=\"a\"/>\n\t<OpenFile id=\"2\" FilePath=\"b\"/>\n"
                       "</settings>\n";
        QTest::newRow("add the same path again") << kThree << true << "C:\\a.txt"
                                                 << kThree.chopped(12) +
                                                        "\t<OpenFile id=\"4\" FilePath=\"C:\\a.txt\"/>\n</settings>\n";
        QTest::newRow("remove every duplicate, ids kept")
            << kThree << false << "C:\\a.txt"
            << kHead + "<settings>\n\t<OpenFile id=\"2\" FilePath=\"D:\\docs\\plan.xlsx\"/>\n</settings>\n";
        QTest::newRow("remove the last entry") << QByteArray("<settings><OpenFile id='5' FilePath='x'/></settings>")
                                               << false << "x" << kHead + "<settings/>\n";
        QTest::newRow("remove matches exactly: case and slashes differ") << kThree << false << "c:/A.TXT" << kThree;
        QTest::newRow("remove matches exactly: letter case alone differs") << kThree << false << "C:\\A.txt" << kThree;
        QTest::newRow("remove matches exactly: slashes alone differ") << kThree << false << "C:/a.txt" << kThree;
        QTest::newRow("ids are copied escaped")
            << QByteArray("<s><OpenFile id='&lt;1&amp;&quot;&gt;' FilePath='a'/></s>") << false << "zzz"
            << kHead + "<settings>\n\t<OpenFile id=\"&lt;1&amp;&quot;&gt;\" FilePath=\"a\"/>\n</settings>\n";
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
        QCOMPARE(files_here(), QStringList{"default.xml"});
    }

    void saved_paths_read_back_unchanged_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("markup characters") << "C:\\a&amp;b<c>\"d\"'e'";
        QTest::newRow("white space") << " lead\ttab\nline\r\ncrlf trail ";
        QTest::newRow("non-ASCII") << QString::fromUtf8("D:\\用户\\文档\\計劃 ✓ 😀.txt");
        QTest::newRow("empty") << "";
    }
    void saved_paths_read_back_unchanged() {
        QFETCH(QString, path);
        put("default.xml", "<settings/>");
        vessik::list::add_path(path.toStdString());
        vessik::list::add_path("after");
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", path.toStdString()}, {"2", "after"}}));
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
            QVERIFY2(QString(e.what()).contains(message), e.what());
            QVERIFY2(QString(e.what()).contains("default.xml"), e.what());
        }
        block.reset();
        QCOMPARE(slurp("default.xml"), before);
        QCOMPARE(files_here(), QStringList{"default.xml"});
    }

    void missing_list_is_not_created() {
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::add_path("a"));
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::remove_path("a"));
        QVERIFY(!QFile::exists("default.xml"));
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
        vessik::list::add_path("a");
        QVERIFY(QFileInfo("default.xml").isSymLink());
        QCOMPARE(vessik::list::read_entries("real/list.xml"), (Entries{{"1", "a"}}));
        QCOMPARE(QFile::permissions("real/list.xml"), before);
        QCOMPARE(QDir("real").entryList(QDir::Files | QDir::Hidden), QStringList{"list.xml"});
    }

    // Leftovers of a rewrite that was killed go; a file of the user's with a similar name stays.
    void only_own_leftovers_are_cleared() {
        put("default.xml", "<settings/>");
        const QStringList users = {"default.xml.tmp", ".default.xml.tmp", ".default.xml.vessik-notmine.tmp",
                                   ".other.xml.vessik-Ab3xY9q2.tmp", "default.xml.vessik-Ab3xY9q2.tmp"};
        for (const QString& name : users) put(name, "mine");
        put(".default.xml.vessik-Ab3xY9q2.tmp", "half a list");
        QVERIFY(vessik::platform::is_temporary_of("default.xml", ".default.xml.vessik-Ab3xY9q2.tmp"));
        vessik::list::add_path("a");
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", "a"}}));
        QStringList expected = users;
        expected << "default.xml";
        expected.sort();
        QStringList here = files_here();
        here.sort();
        QCOMPARE(here, expected);
        for (const QString& name : users) QCOMPARE(slurp(name), QByteArray("mine"));
    }
};

QTEST_APPLESS_MAIN(TestListFile)
#include "test_listfile.moc"
