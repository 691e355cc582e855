// Writing a list: the exact bytes of each rewrite, paths saved as they are, paths refused.
#include "list_support.h"

class TestListWrite : public QObject {
    Q_OBJECT
    std::unique_ptr<fixture::TempCwd> cwd_;

private slots:
    void init() { cwd_ = std::make_unique<fixture::TempCwd>(); }
    void cleanup() { cwd_.reset(); }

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
        QTest::newRow("a prefixed entry is kept, in the plain form")
            << QByteArray("<settings xmlns:v='urn:x'><v:OpenFile id='1' FilePath='a'/></settings>") << true << "b"
            << kHead + "<settings>\n\t<OpenFile id=\"1\" FilePath=\"a\"/>\n\t<OpenFile id=\"2\" FilePath=\"b\"/>\n"
                       "</settings>\n";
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
        QCOMPARE(files_here(), kListAndLock);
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

    // Bytes a list cannot carry: saved, they would leave a list that no longer reads.
    void unstorable_paths_are_refused_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("storable");
        QTest::newRow("overlong, two bytes") << QByteArray("a\xC0\xAF") << false;
        QTest::newRow("overlong, three bytes") << QByteArray("a\xE0\x80\xAF") << false;
        QTest::newRow("overlong, four bytes") << QByteArray("a\xF0\x80\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("a\xF4\x90\x80\x80") << false;
        QTest::newRow("cut short") << QByteArray("a\xE6\x96") << false;
        QTest::newRow("stray continuation byte") << QByteArray("a\x80" "b") << false;
        QTest::newRow("control character") << QByteArray("a\x01") << false;
        QTest::newRow("U+FFFE") << QByteArray("a\xEF\xBF\xBE") << false;
        QTest::newRow("U+10FFFF, the last character") << QByteArray("a\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("U+E000, just past the surrogates") << QByteArray("a\xEE\x80\x80") << true;
    }
    void unstorable_paths_are_refused() {
        QFETCH(QByteArray, path);
        QFETCH(bool, storable);
        put("default.xml", kThree);
        QCOMPARE(vessik::list::storable(path.toStdString()), storable);
        if (storable) {
            vessik::list::add_path(path.toStdString());
            QCOMPARE(vessik::list::read_entries().back().file_path, path.toStdString());
            return;
        }
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::add_path(path.toStdString()));
        QCOMPARE(slurp("default.xml"), kThree);
    }
};

QTEST_APPLESS_MAIN(TestListWrite)
#include "test_list_write.moc"
