// Adding from the keyboard: the empty panel's hint and a paste of files.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QImage>
#include <QPointer>
#include <QUrl>

#include "list/listfile.h"
#include "panel/accessibility.h"
#include "panel/key_line.h"
#include "panel/notice.h"
#include "panel/panel.h"
#include "platform/drop_hook.h"
#include "keyboard_fixture.h"

using fixture::enter;
using fixture::existing_files;
using fixture::labels;
using fixture::Shell;
using fixture::StderrCapture;
using fixture::texts;
using fixture::WorkDir;
using namespace keyboard;

class TestPaste : public QObject {
    Q_OBJECT
private slots:
    // An empty panel says how to add to it; the hint is no line and goes with the first one.
    void an_empty_panel_says_how_to_add() {
        WorkDir wd;
        wd.start(fixture::list_of({fixture::native("/h/only")}));
        auto hint = [&] {
            auto* h = wd.window->findChild<QLabel*>("vessik-empty-hint");
            return h && h->isVisible() ? h : nullptr;
        };
        QVERIFY(!hint());
        activate(wd.window.get());
        key("Delete");
        QVERIFY(hint());
        QVERIFY2(hint()->text().contains("Drop files here"), qPrintable(hint()->text()));
        QVERIFY(hint()->text().contains("Ctrl+V"));
        QVERIFY(labels().isEmpty() || fixture::in_sight().isEmpty());
        QVERIFY(wd.window->rect().contains(hint()->geometry()));
        // Focus goes to the hint, so a screen reader speaks it, and stays there on Tab.
        QCOMPARE(QApplication::focusWidget(), hint());
        QCOMPARE(accessible(hint())->text(QAccessible::Name), hint()->text());
        key("Tab");
        QCOMPARE(QApplication::focusWidget(), hint());
        vessik::dragged_files({fixture::native("/h/again").toStdString()});
        QVERIFY(!hint());
        QCOMPARE(fixture::in_sight(), QStringList{"again"});
        QCOMPARE(focused_row(), 0);  // the hint's focus goes to the line that takes its place
    }

    // Ctrl+V and Shift+Insert add the files on the clipboard as a drop of them
    // would: the same checks and refusals, one save.
    void a_paste_of_files_adds_them_as_a_drop_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("notice");
        const QList<QUrl> two{QUrl::fromLocalFile("/p/a b.txt"), QUrl::fromLocalFile(QString::fromUtf8("/p/文件"))};
        // What was added is said, for a screen reader to speak.
        QTest::newRow("Ctrl+V") << "Ctrl+V" << two << QStringList{"old", "a b.txt", QString::fromUtf8("文件")}
                                << "2 files added";
        QTest::newRow("Shift+Insert") << "Shift+Insert" << two
                                      << QStringList{"old", "a b.txt", QString::fromUtf8("文件")} << "2 files added";
        QTest::newRow("one file") << "Ctrl+V" << QList<QUrl>{QUrl::fromLocalFile("/p/one")}
                                  << QStringList{"old", "one"} << "1 file added";
        QTest::newRow("no files: refused") << "Ctrl+V" << QList<QUrl>{} << QStringList{"old"}
                                           << "nothing to add: the clipboard holds no files";
        QTest::newRow("a web link: refused") << "Ctrl+V" << QList<QUrl>{QUrl("https://example.org/x")}
                                             << QStringList{"old"} << "nothing to add";
        QTest::newRow("a name the list cannot hold refuses them all")
            << "Ctrl+V" << QList<QUrl>{QUrl::fromLocalFile("/p/ok"), QUrl::fromLocalFile(QString::fromUtf8("/p/€"))}
            << QStringList{"old"} << "cannot add " + fixture::native(QString::fromUtf8("/p/€")) +
                                                QString::fromUtf8(": its name holds the character € (U+20AC), which has no code in GBK");
    }
    void a_paste_of_files_adds_them_as_a_drop() {
        QFETCH(QString, keys);
        QFETCH(QList<QUrl>, urls);
        QFETCH(QStringList, shown);
        QFETCH(QString, notice);
        WorkDir wd;
        wd.start(fixture::list_of({fixture::native("/p/old")}));
        int saves = 0;
        vessik::platform::install_drop_hook(*wd.window, vessik::check_addable,
                                            [&](const vessik::platform::DropPayload& payload) {
                                                ++saves;
                                                vessik::dragged_files(payload);
                                            });
        auto* mime = new QMimeData;
        if (urls.isEmpty())
            mime->setText("/p/a");
        else
            mime->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(mime);
        activate(wd.window.get());
        {
            StderrCapture capture;
            key(keys);
        }
        QCOMPARE(texts(), shown);
        QCOMPARE(saves, shown.size() > 1 ? 1 : 0);
        const QLabel* told = vessik::shown_notice(*wd.window);
        if (notice.isEmpty()) {
            QVERIFY(!told);
        } else {
            QVERIFY(told);
            QVERIFY2(told->text().startsWith(notice), qPrintable(told->text()));
        }
    }
};

QTEST_MAIN(TestPaste)
#include "test_paste.moc"
