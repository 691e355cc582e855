#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

#include "panel/language.h"

// Which languages speak Chinese, and that the translation the program carries loads.
class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void chosen_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("translation");
        QTest::newRow("mainland") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << "zh_CN";
        QTest::newRow("Singapore") << QStringList{"zh-SG"} << "zh_CN";
        QTest::newRow("Simplified script only") << QStringList{"zh-Hans"} << "zh_CN";
        QTest::newRow("Chinese alone") << QStringList{"zh"} << "zh_CN";
        QTest::newRow("LANGUAGE=zh_CN:en") << QStringList{"zh-CN", "en"} << "zh_CN";
        QTest::newRow("English first") << QStringList{"en-US", "zh-CN"} << "";
        QTest::newRow("French, then Chinese") << QStringList{"fr-FR", "zh-CN"} << "zh_CN";
        QTest::newRow("Taiwan: Traditional") << QStringList{"zh-TW"} << "";
        QTest::newRow("Hong Kong: Traditional") << QStringList{"zh-HK"} << "";
        QTest::newRow("Traditional script") << QStringList{"zh-Hant-CN"} << "";
        QTest::newRow("German") << QStringList{"de-DE", "de"} << "";
        QTest::newRow("C locale") << QStringList{"C"} << "";
        QTest::newRow("none") << QStringList{} << "";
    }
    void chosen() {
        QFETCH(QStringList, languages);
        QFETCH(QString, translation);
        QCOMPARE(vessik::translation_for(languages), translation);
    }

    void carried_in_the_program() {
        QTranslator t;
        QVERIFY(t.load(QStringLiteral(":/i18n/vessik_zh_CN")));
        QCOMPARE(t.translate("Line", "Open"), QStringLiteral("打开"));
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"
