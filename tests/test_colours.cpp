// The panel's colours on light, dark and high-contrast desktops, and after the
// desktop's theme changes while it runs.
#include <QApplication>
#include <QImage>
#include <QPalette>

#include "panel/colours.h"
#include "panel/notice.h"
#include "panel_fixture.h"

using fixture::labels;
using fixture::WorkDir;
using vessik::contrast;

namespace {

// QPalette::setColor without a group sets the active, inactive and disabled colours alike. So a
// black and white pair made here stays black and white in inactive windows, which
// light_theme_black_on_white has to undo by hand.
QPalette palette_of(const QColor& window, const QColor& text) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    return p;
}

// The colour most of the image has: the background.
QColor background_of(const QImage& image) {
    // Counts the pixels of each exact colour.
    QHash<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++count[image.pixel(x, y)];
    // Starting from 0 is harmless: a colour not in the image counts as 0, so the first real entry
    // replaces it. On a tie, the colour the hash happens to give first wins.
    QRgb best = 0;
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it.value() > count.value(best)) best = it.key();
    // QColor(QRgb) drops the alpha, so the result is opaque and compares equal to plain palette
    // colours. An empty image comes out black.
    return QColor(best);
}

// How many pixels of the image have colour c.
int pixels_of(const QImage& image, const QColor& c) {
    // Only exact matches count. The blended pixels at the edges of antialiased glyphs differ from
    // c and are left out.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == c;
    return n;
}

}  // namespace

class TestColours : public QObject {
    Q_OBJECT
    QPalette system_;

private slots:
    void initTestCase() { system_ = QApplication::palette(); }
    // Runs after every data row, and also when a check failed and left the test early.
    void cleanup() { QApplication::setPalette(system_); }

    void contrast_ratio() {
        QVERIFY(qAbs(contrast(QColor(0, 0, 255), QColor(170, 170, 170)) - 3.7) < 0.05);
        QCOMPARE(contrast(Qt::white, Qt::black), 21.0);
        QCOMPARE(contrast(Qt::black, Qt::white), 21.0);
        QCOMPARE(contrast(QColor(0, 0, 255), QColor(0, 0, 255)), 1.0);
        QVERIFY(qAbs(contrast(QColor(0, 0, 255), Qt::white) - 8.59) < 0.01);
    }

    void rule_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<bool>("asked");  // the system's own high-contrast switch (Windows)
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("lines");
        const QColor blue(0, 0, 255), light(240, 240, 240);
        QTest::newRow("Qt's light palette (Fusion)") << QColor(0xef, 0xef, 0xef) << QColor(Qt::black) << false
                                                     << QColor(0xef, 0xef, 0xef) << blue;
        QTest::newRow("Windows default") << QColor(0xf0, 0xf0, 0xf0) << QColor(Qt::black) << false
                                         << QColor(0xf0, 0xf0, 0xf0) << blue;
        QTest::newRow("GNOME Adwaita") << QColor(0xf6, 0xf5, 0xf4) << QColor(0x2e, 0x34, 0x36) << false
                                       << QColor(0xf6, 0xf5, 0xf4) << blue;
        QTest::newRow("KDE Breeze") << QColor(0xef, 0xf0, 0xf1) << QColor(0x23, 0x26, 0x29) << false
                                    << QColor(0xef, 0xf0, 0xf1) << blue;
        QTest::newRow("qt6ct darker") << QColor(0x22, 0x20, 0x20) << QColor(Qt::white) << false << light << blue;
        QTest::newRow("KDE Breeze Dark") << QColor(0x31, 0x36, 0x3b) << QColor(0xef, 0xf0, 0xf1) << false << light
                                         << blue;
        QTest::newRow("GNOME dark") << QColor(0x24, 0x24, 0x24) << QColor(Qt::white) << false << light << blue;
        QTest::newRow("mid grey, blue 2.2:1") << QColor(128, 128, 128) << QColor(Qt::black) << false << light << blue;
        // Readable by the 3:1 of large text, not by the 4.5:1 the lines need.
        QTest::newRow("light grey, blue 3.7:1") << QColor(170, 170, 170) << QColor(Qt::black) << false << light << blue;
        QTest::newRow("pale yellow, blue above 4.5:1") << QColor(255, 255, 220) << QColor(0x30, 0x30, 0x30) << false
                                                       << QColor(255, 255, 220) << blue;
        QTest::newRow("high-contrast palette, black on white") << QColor(Qt::white) << QColor(Qt::black) << false
                                                               << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("high-contrast palette, white on black") << QColor(Qt::black) << QColor(Qt::white) << false
                                                               << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("Windows High Contrast: green on black, asked") << QColor(Qt::black) << QColor(0, 255, 0)
                                                                      << true << QColor(Qt::black)
                                                                      << QColor(0, 255, 0);
        QTest::newRow("the same palette, not asked") << QColor(Qt::black) << QColor(0, 255, 0) << false << light
                                                     << blue;
        QTest::newRow("Windows High Contrast White, asked")
            << QColor(Qt::white) << QColor(Qt::black) << true << QColor(Qt::white) << QColor(Qt::black);
    }
    void rule() {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(bool, asked);
        QFETCH(QColor, background);
        QFETCH(QColor, lines);
        const vessik::Colours c = vessik::panel_colours(palette_of(window, text), asked);
        QCOMPARE(c.background, background);
        QCOMPARE(c.lines, lines);
        // Whatever the desktop: lines and notice readable, the focus mark visible.
        QVERIFY(contrast(c.lines, c.background) >= vessik::kTextContrast);
        QVERIFY(contrast(c.focus, c.background) >= vessik::kMarkContrast);
        QVERIFY(contrast(c.notice_text, c.notice_background) >= vessik::kTextContrast);
    }

    // Black on white that turns grey in inactive windows (qt6ct's airy) is a
    // light theme, not a call for high contrast.
    void light_theme_black_on_white() {
        QPalette airy = palette_of(Qt::white, Qt::black);
        // Only the inactive group changes. The active one stays pure black on white, as in the
        // high-contrast row of rule_data, so this difference alone must turn the lines blue.
        airy.setColor(QPalette::Inactive, QPalette::Window, QColor(0xc8, 0xc8, 0xc8));
        airy.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0x32, 0x32, 0x32));
        const vessik::Colours c = vessik::panel_colours(airy, false);
        QCOMPARE(c.lines, QColor(0, 0, 255));
        QCOMPARE(c.background, QColor(Qt::white));
    }

    // A palette that comes while the panel runs, for the whole application or,
    // as a platform theme does, set on each widget: the panel's colours hold.
    void theme_change_data() {
        QTest::addColumn<bool>("per_widget");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("lines");
        const QColor blue(0, 0, 255), light(240, 240, 240), dark(0x42, 0x42, 0x42);
        QTest::newRow("dark application palette") << false << dark << QColor(Qt::white) << light << blue;
        QTest::newRow("dark palette on every widget") << true << dark << QColor(Qt::white) << light << blue;
        QTest::newRow("high-contrast application palette")
            << false << QColor(Qt::white) << QColor(Qt::black) << QColor(Qt::white) << QColor(Qt::black);
    }
    void theme_change() {
        QFETCH(bool, per_widget);
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(QColor, lines);
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/d/one", "/d/two"})));
        vessik::show_notice(*wd.window, "cannot do that", vessik::Notice::lasting);
        QLabel* notice = vessik::shown_notice(*wd.window);
        QVERIFY(notice);
        const QPalette theme = palette_of(window, text);
        QApplication::setPalette(theme);
        if (per_widget) {
            // As a platform theme does: each widget told its palette, the panel's own choice replaced.
            wd.window->setPalette(theme);
            for (QWidget* w : wd.window->findChildren<QWidget*>()) w->setPalette(theme);
            QCOMPARE(labels()[1]->palette().color(QPalette::WindowText), text);
        }
        QTRY_COMPARE_WITH_TIMEOUT(wd.window->palette().color(QPalette::Window), background, 1000);
        for (QLabel* l : labels()) {
            QCOMPARE(l->palette().color(l->foregroundRole()), lines);
            QCOMPARE(l->palette().color(QPalette::Inactive, l->foregroundRole()), lines);
        }
        const QColor notice_bg = notice->palette().color(QPalette::Window);
        QVERIFY(contrast(notice->palette().color(QPalette::WindowText), notice_bg) >= vessik::kTextContrast);
        // The notice keeps colours of its own, apart from the lines.
        QCOMPARE(notice->palette().color(QPalette::WindowText), vessik::current_colours().notice_text);
        QCOMPARE(notice_bg, vessik::current_colours().notice_background);

        // The pixels show it: the glyphs' cores in the lines' colour on the background
        // (in letters large enough for their strokes to have cores).
        QFont large = wd.window->font();
        large.setPixelSize(40);
        wd.window->setFont(large);
        WorkDir::settle();
        const QImage line = labels()[0]->grab().toImage();
        QCOMPARE(background_of(line), background);
        QVERIFY2(pixels_of(line, lines) >= 5, "no glyph drawn in the lines' colour");
        QVERIFY(contrast(lines, background_of(line)) >= vessik::kTextContrast);
    }

    // The keyboard's focus mark stands out from the panel at least 3:1.
    void focus_mark_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(0xef, 0xef, 0xef) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(0x42, 0x42, 0x42) << QColor(Qt::white);
        QTest::newRow("high contrast") << QColor(Qt::black) << QColor(Qt::white);
    }
    void focus_mark() {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        // Set before the panel starts, so here it comes up in this theme, where theme_change
        // switches a running one.
        QApplication::setPalette(palette_of(window, text));
        WorkDir wd;
        wd.start(fixture::list_of(fixture::native_all({"/d/one", "/d/two"})));
        QLabel* line = labels()[1];
        // Taken before the line gets focus, so the background is measured without the mark.
        const QImage before = line->grab().toImage();
        wd.window->activateWindow();
        // hasFocus() is true only in the active window, so without this wait the focus check below
        // could time out.
        QVERIFY(QTest::qWaitForWindowActive(wd.window.get()));
        // Given as Tab's focus, since the mark under test is the keyboard's.
        line->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(line->hasFocus());
        const QImage marked = line->grab().toImage();
        const QColor background = background_of(before);
        // The mark runs round the edge, where the text never reaches.
        const QColor mark = marked.pixelColor(0, marked.height() / 2);
        QVERIFY2(contrast(mark, background) >= vessik::kMarkContrast,
                 qPrintable(QString("mark %1 on %2").arg(mark.name(), background.name())));
        // The middle of the top edge must match the middle of the left edge exactly, so a mark on
        // one side only fails.
        QCOMPARE(marked.pixelColor(marked.width() / 2, 0), mark);
    }
};

// Makes the QApplication that the palettes and widgets need, then runs the tests. The moc output
// is included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestColours)
#include "test_colours.moc"
