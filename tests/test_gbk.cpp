#include <QtTest>

#include <set>
#include <string>

#include "panel/failure_text.h"
#include "text/gbk.h"

Q_DECLARE_METATYPE(vessik::FailureKind)

using vessik::gbk::decode;
using vessik::gbk::encode;
using vessik::gbk::Error;

namespace {

// The size is passed along because several rows hold a NUL byte, where a plain C string would end.
std::string bytes(const QByteArray& a) { return std::string(a.constData(), size_t(a.size())); }

// Not QString::fromUcs4, which swallows a leading U+FEFF as a byte order mark.
std::string utf8Of(char32_t cp) { return QStringView(QChar::fromUcs4(cp)).toString().toStdString(); }

// Only the codec's own Error counts as a refusal. Any other exception gets through and fails the
// test that called this.
bool decodes(const std::string& s) {
    try {
        decode(s);
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

// QtTest runs the private slots in order and pairs each test with the slot of the same name ending
// in _data, whose rows it runs one by one.
class TestGbk : public QObject {
    Q_OBJECT

private slots:
    void singleBytes();
    void twoByteCount();
    void encodeInvertsDecodeForEveryCode();
    void encodeAcceptsOnlyWhatDecodeProduces();
    void cells_data();
    void cells();
    void blocks_data();
    void blocks();
    void knownStrings_data();
    void knownStrings();
    void decodeRejects_data();
    void decodeRejects();
    void encodeRejects_data();
    void encodeRejects();
};

void TestGbk::singleBytes() {
    int valid = 0;
    for (int b = 0; b < 256; ++b) {
        const std::string s(1, char(b));
        if (decodes(s)) {
            ++valid;
            QVERIFY2(b < 0x80, qPrintable(QString::number(b, 16)));
            QCOMPARE(decode(s), s);
            QCOMPARE(encode(s), s);
        }
    }
    // Each accepted byte was below 0x80, and there are 128 such values, so none of ASCII is
    // refused.
    QCOMPARE(valid, 128);
}

// Counts sequences that start with a non-ASCII byte: those are the two-byte codes.
void TestGbk::twoByteCount() {
    // The sweep is wider than the ranges used in the round trip below, yet must give the same
    // count. A code accepted with a lead of 0x80 or 0xFF, or a trail under 0x40, would show up as
    // a surplus.
    int valid = 0;
    for (int lead = 0x80; lead < 0x100; ++lead) {
        for (int trail = 0; trail < 0x100; ++trail) {
            const std::string s{char(lead), char(trail)};
            if (!decodes(s)) continue;
            ++valid;
            const QString text = QString::fromStdString(decode(s));
            // One UTF-16 unit means one character below U+10000. It also rules out reading the
            // pair as a lone byte followed by an ASCII character.
            QCOMPARE(text.size(), 1);
            QVERIFY(text.at(0).unicode() >= 0x80);
        }
    }
    QCOMPARE(valid, 21791);
}

// Getting the same two bytes back also proves that no two codes share a character, since encode
// could return only one of them.
void TestGbk::encodeInvertsDecodeForEveryCode() {
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string s{char(lead), char(trail)};
            if (!decodes(s)) continue;
            ++checked;
            if (encode(decode(s)) != s)
                QFAIL(qPrintable(QStringLiteral("round trip broken for %1%2")
                                     .arg(lead, 2, 16).arg(trail, 2, 16)));
        }
    }
    QCOMPARE(checked, 21791);
}

// Every code point outside the decoder's image must be refused, not mapped somewhere.
void TestGbk::encodeAcceptsOnlyWhatDecodeProduces() {
    std::set<std::string> image;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string s{char(lead), char(trail)};
            if (decodes(s)) image.insert(decode(s));
        }
    // A set drops duplicates, so reaching the full count means that each code gives a different
    // character.
    QCOMPARE(int(image.size()), 21791);

    int accepted = 0;
    // ASCII is covered by singleBytes(), so this starts at 0x80. Surrogates are skipped because
    // they are not characters and have no UTF-8 form.
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string ch = utf8Of(cp);
        bool ok = true;
        try {
            encode(ch);
        } catch (const Error&) {
            ok = false;
        }
        // Fails both ways: for a character replaced by a similar one instead of refused, and for
        // one that decode yields but encode refuses.
        if (ok != (image.count(ch) == 1))
            QFAIL(qPrintable(QStringLiteral("U+%1 accepted=%2").arg(uint(cp), 4, 16, QChar('0')).arg(ok)));
        accepted += ok;
    }
    QCOMPARE(accepted, 21791);
}

// 0 can stand for "rejected" because no row tests the NUL character.
void TestGbk::cells_data() {
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<uint>("codePoint");  // 0: must be rejected

    // code page 936 maps 0x80 to the euro sign; this codec must not.
    QTest::newRow("80 alone") << QByteArray("\x80") << 0u;
    QTest::newRow("FF alone") << QByteArray("\xFF") << 0u;
    QTest::newRow("7F is ASCII") << QByteArray("\x7F") << 0x7Fu;
    QTest::newRow("A1A1 ideographic space") << QByteArray("\xA1\xA1") << 0x3000u;
    // Tables for these cells disagree: some GB2312 ones give U+30FB here and U+2015 for A1AA
    // below. These two rows fix the choice.
    QTest::newRow("A1A4 middle dot") << QByteArray("\xA1\xA4") << 0xB7u;
    QTest::newRow("A1AA em dash") << QByteArray("\xA1\xAA") << 0x2014u;
    QTest::newRow("B0A1 first GB2312 hanzi") << QByteArray("\xB0\xA1") << 0x554Au;
    QTest::newRow("8140 first cell") << QByteArray("\x81\x40") << 0x4E02u;
    // The second byte equals a backslash, so a search for that byte alone would cut this character
    // in two.
    QTest::newRow("815C backslash trail") << QByteArray("\x81\x5C") << 0x4E57u;
    // Row AA is split: this low trail holds a character, while AAA1 further down is rejected.
    QTest::newRow("AA40 hanzi under user rows") << QByteArray("\xAA\x40") << 0x72DCu;
    QTest::newRow("F840 hanzi under user rows") << QByteArray("\xF8\x40") << 0x9CE3u;
    QTest::newRow("FE4F last before gap") << QByteArray("\xFE\x4F") << 0xFA29u;
    QTest::newRow("A2E3 unassigned") << QByteArray("\xA2\xE3") << 0u;
    QTest::newRow("A6D9 unassigned") << QByteArray("\xA6\xD9") << 0u;
    QTest::newRow("A8BC unassigned") << QByteArray("\xA8\xBC") << 0u;
    QTest::newRow("A8BF unassigned") << QByteArray("\xA8\xBF") << 0u;
    QTest::newRow("FE50 unassigned") << QByteArray("\xFE\x50") << 0u;
    QTest::newRow("FEA0 unassigned") << QByteArray("\xFE\xA0") << 0u;
    QTest::newRow("AAA1 user-defined") << QByteArray("\xAA\xA1") << 0u;
    QTest::newRow("F8A1 user-defined") << QByteArray("\xF8\xA1") << 0u;
    QTest::newRow("FEFE user-defined") << QByteArray("\xFE\xFE") << 0u;
    QTest::newRow("A140 user-defined") << QByteArray("\xA1\x40") << 0u;
    QTest::newRow("A7A0 user-defined") << QByteArray("\xA7\xA0") << 0u;
}

void TestGbk::cells() {
    QFETCH(QByteArray, gbk);
    QFETCH(uint, codePoint);
    if (codePoint == 0) {
        QVERIFY_THROWS_EXCEPTION(Error, decode(bytes(gbk)));
    } else {
        // A valid cell is checked in both directions. A rejected one has only the decoding side,
        // as there is no character to encode.
        QCOMPARE(decode(bytes(gbk)), utf8Of(codePoint));
        QCOMPARE(encode(utf8Of(codePoint)), bytes(gbk));
    }
}

void TestGbk::blocks_data() {
    QTest::addColumn<int>("leadFirst");
    QTest::addColumn<int>("leadLast");
    QTest::addColumn<int>("trailFirst");
    QTest::addColumn<int>("trailLast");
    QTest::addColumn<int>("validCells");

    QTest::newRow("user-defined AAA1-AFFE") << 0xAA << 0xAF << 0xA1 << 0xFE << 0;
    QTest::newRow("user-defined F8A1-FEFE") << 0xF8 << 0xFE << 0xA1 << 0xFE << 0;
    QTest::newRow("user-defined A140-A7A0") << 0xA1 << 0xA7 << 0x40 << 0xA0 << 0;
    QTest::newRow("unassigned FE50-FEA0") << 0xFE << 0xFE << 0x50 << 0xA0 << 0;
    // The lower halves of the user-defined rows hold hanzi (96 per row, 0x7F excluded).
    QTest::newRow("hanzi AA40-AFA0") << 0xAA << 0xAF << 0x40 << 0xA0 << 6 * 96;
    // Trails 0x40 to 0xA0 are 97 values, 96 without 0x7F. Six leads, F8 to FD, make 576 cells. FE
    // has its own row because only its first 16 cells are filled.
    QTest::newRow("hanzi F840-FDA0") << 0xF8 << 0xFD << 0x40 << 0xA0 << 6 * 96;
    QTest::newRow("hanzi FE40-FE4F") << 0xFE << 0xFE << 0x40 << 0x4F << 16;
    QTest::newRow("trail 7F never valid") << 0x81 << 0xFE << 0x7F << 0x7F << 0;
}

// Both ends of each range are included. Only the number of valid cells is compared, so blocks are
// chosen to be empty or completely filled apart from 0x7F.
void TestGbk::blocks() {
    QFETCH(int, leadFirst);
    QFETCH(int, leadLast);
    QFETCH(int, trailFirst);
    QFETCH(int, trailLast);
    QFETCH(int, validCells);
    int valid = 0;
    for (int lead = leadFirst; lead <= leadLast; ++lead)
        for (int trail = trailFirst; trail <= trailLast; ++trail)
            valid += decodes(std::string{char(lead), char(trail)});
    QCOMPARE(valid, validCells);
}

void TestGbk::knownStrings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("gbk");

    QTest::newRow("empty") << QString() << QByteArray();
    // The length is given explicitly, or the text would end at the NUL.
    QTest::newRow("ascii with NUL") << QString::fromUtf8("a\0b", 3) << QByteArray("a\0b", 3);
    // In the bytes, 43 3a 5c is "C:\", then d3c3 and bba7 are two characters and the next 5c is a
    // real separator.
    QTest::newRow("windows path")
        << QStringLiteral(u"C:\\用户\\文档\\计划.xlsx")
        << QByteArray::fromHex("433a5cd3c3bba75ccec4b5b55cbcc6bbae2e786c7378");
    QTest::newRow("unix path") << QStringLiteral(u"/home/李/路径/报告 2024.doc")
                               << QByteArray::fromHex("2f686f6d652fc0ee2fc2b7beb62fb1a8b8e62032303234"
                                                      "2e646f63");
    // A trail byte equal to '\\' must stay inside its character.
    QTest::newRow("backslash trail then separator") << QStringLiteral(u"乗\\乗")
                                                    << QByteArray("\x81\x5C\\\x81\x5C");
}

// The backslash row is the five bytes 81 5C 5C 81 5C. They come out right only when read from the
// left in whole characters: a pair, a single byte, a pair.
void TestGbk::knownStrings() {
    QFETCH(QString, text);
    QFETCH(QByteArray, gbk);
    const std::string utf8 = text.toStdString();
    QCOMPARE(encode(utf8), bytes(gbk));
    QCOMPARE(decode(bytes(gbk)), utf8);
    QCOMPARE(decode(encode(utf8)), utf8);
}

// The offset depends on the kind of error. A byte that cannot start a character, or a lead with
// nothing after it, is reported at its own place. An impossible trail is reported at the trail. A
// well-formed but unassigned pair is reported at its lead, so A2 E3 after one two-byte character
// gives byte 2.
void TestGbk::decodeRejects_data() {
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QString>("where");

    QTest::newRow("80 after ascii") << QByteArray("ab\x80") << "at byte 2";
    // The literal is split because "a" is a hex digit and would otherwise be taken into the
    // escape.
    QTest::newRow("FF first") << QByteArray("\xFF" "a") << "at byte 0";
    QTest::newRow("lone lead at end") << QByteArray("ab\x81") << "at byte 2";
    QTest::newRow("lone lead after hanzi") << QByteArray("\xD3\xC3\xB0") << "at byte 2";
    QTest::newRow("trail 20") << QByteArray("\x81\x20") << "at byte 1";
    QTest::newRow("trail 7F") << QByteArray("\x81\x7F") << "at byte 1";
    QTest::newRow("trail 3F") << QByteArray("\x81\x3F") << "at byte 1";
    QTest::newRow("trail FF") << QByteArray("\x81\xFF") << "at byte 1";
    QTest::newRow("trail NUL") << QByteArray("\x81\0", 2) << "at byte 1";
    QTest::newRow("unassigned after hanzi") << QByteArray("\xD3\xC3\xA2\xE3") << "at byte 2";
}

void TestGbk::decodeRejects() {
    QFETCH(QByteArray, gbk);
    QFETCH(QString, where);
    try {
        decode(bytes(gbk));
        QFAIL("decode accepted invalid GBK");
    } catch (const Error& e) {
        QVERIFY2(vessik::failure_text(e).contains(where), e.what());
    }
}

void TestGbk::encodeRejects_data() {
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<vessik::FailureKind>("kind");
    QTest::addColumn<QString>("character");  // and its code, where GBK cannot hold it
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("offset");
    using vessik::FailureKind;
    const auto cannot = FailureKind::gbk_unencodable;
    const auto invalid = FailureKind::gbk_invalid_utf8;

    QTest::newRow("euro") << QByteArray("ab\xE2\x82\xAC") << cannot << QString::fromUtf8("€") << "U+20AC" << "2";
    QTest::newRow("emoji") << QByteArray("x\xF0\x9F\x98\x80") << cannot << QString::fromUtf8("😀") << "U+1F600" << "1";
    QTest::newRow("U+0080") << QByteArray("\xC2\x80") << cannot << QString::fromUtf8("\xC2\x80") << "U+0080" << "0";
    QTest::newRow("after hanzi") << QByteArray("\xE7\x94\xA8\xE2\x82\xAC") << cannot << QString::fromUtf8("€")
                                 << "U+20AC" << "3";
    QTest::newRow("beyond the BMP") << QByteArray("\xF0\xA0\x80\x80") << cannot << QString::fromUtf8("\xF0\xA0\x80\x80")
                                    << "U+20000" << "0";
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << invalid << "" << "" << "0";
    QTest::newRow("overlong 3-byte") << QByteArray("a\xE0\x80\xAF") << invalid << "" << "" << "1";
    QTest::newRow("overlong 4-byte") << QByteArray("\xF0\x8F\xBF\xBF") << invalid << "" << "" << "0";
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << invalid << "" << "" << "0";
    QTest::newRow("past 10FFFF") << QByteArray("\xF4\x90\x80\x80") << invalid << "" << "" << "0";
    QTest::newRow("truncated") << QByteArray("ab\xE7\x94") << invalid << "" << "" << "2";
    QTest::newRow("bad continuation") << QByteArray("\xE7\x94" "a") << invalid << "" << "" << "0";
    QTest::newRow("lone continuation") << QByteArray("\x80") << invalid << "" << "" << "0";
    QTest::newRow("FF byte") << QByteArray("\xFF") << invalid << "" << "" << "0";
}

void TestGbk::encodeRejects() {
    QFETCH(QByteArray, utf8);
    QFETCH(vessik::FailureKind, kind);
    QFETCH(QString, character);
    QFETCH(QString, code);
    QFETCH(QString, offset);
    try {
        encode(bytes(utf8));
        QFAIL("encode accepted input GBK cannot hold");
    } catch (const Error& e) {
        QCOMPARE(e.kind(), kind);
        // The character GBK cannot hold, its code and where it is; invalid UTF-8 by its offset.
        QStringList args;
        for (const std::string& a : e.args()) args << QString::fromStdString(a);
        if (kind == vessik::FailureKind::gbk_unencodable)
            QCOMPARE(args, (QStringList{character, code, offset}));
        else
            QCOMPARE(args.value(0), offset);
        const QString worded = vessik::failure_text(e);
        QVERIFY2(!code.isEmpty() || worded.startsWith("invalid UTF-8 at byte " + offset), qPrintable(worded));
        QVERIFY2(code.isEmpty() || worded.contains(character + " (" + code + ")"), qPrintable(worded));
    }
}

// The codec needs neither an event loop nor a window, so the tests run without an application
// object.
QTEST_APPLESS_MAIN(TestGbk)
#include "test_gbk.moc"
