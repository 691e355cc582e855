// Reading a list: what reads, what is refused and where, hostile declarations, a missing file.
#include "list_support.h"

class TestListRead : public QObject {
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
        const int chain = 300, entries = 1000;
        QByteArray xml = "<!DOCTYPE s SYSTEM 'x.dtd' [";
        for (int i = 0; i < chain; ++i)
            xml += "<!ENTITY e" + QByteArray::number(i) + " 'x&e" + QByteArray::number(i + 1) + ";'>";
        xml += "<!ENTITY e" + QByteArray::number(chain) + " 'end'>]><s>";
        for (int i = 0; i < entries; ++i)
            xml += "<OpenFile id='1' FilePath='&e" + QByteArray::number(i % chain) + ";'/>";
        put("default.xml", xml + "</s>");
        vessik::list::testing::entities_walked = 0;
        const Entries read = vessik::list::read_entries();
        QCOMPARE(read.size(), size_t(entries));
        QCOMPARE(read.back().file_path, std::string(chain - (entries - 1) % chain, 'x') + "end");
        QCOMPARE(vessik::list::testing::entities_walked, size_t(chain + 1));
    }

    void missing_file_is_named() {
        try {
            vessik::list::read_entries();
            QFAIL("read a missing list");
        } catch (const vessik::list::Error& e) {
            QCOMPARE(worded(e), "cannot read default.xml: " + missing_file_reason());
        }
    }

    // Another file named by the list is never read: an external DTD is passed over,
    // an entity that brings another file's text refuses the list.
    void external_files_never_read() {
        put("secret.txt", "<OpenFile id='9' FilePath='leaked'/>");
        put("default.xml", "<!DOCTYPE s SYSTEM 'secret.txt'><s><OpenFile id='1' FilePath='kept'/></s>");
        QCOMPARE(vessik::list::read_entries(), (Entries{{"1", "kept"}}));
        put("default.xml", "<!DOCTYPE s [<!ENTITY ext SYSTEM 'secret.txt'>]><s><OpenFile id='1' FilePath='kept'/>&ext;</s>");
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::read_entries());
        QVERIFY_THROWS_EXCEPTION(vessik::list::Error, vessik::list::add_path("x"));
        QCOMPARE(slurp("default.xml"),
                 QByteArray("<!DOCTYPE s [<!ENTITY ext SYSTEM 'secret.txt'>]><s><OpenFile id='1' FilePath='kept'/>&ext;</s>"));
    }
};

QTEST_APPLESS_MAIN(TestListRead)
#include "test_list_read.moc"
