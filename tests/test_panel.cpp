#include <QCursor>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPalette>

#include <QScreen>
#include <algorithm>

#include "worded.h"
#include "panel/placement.h"
#include "panel_fixture.h"

// Lets a table column carry the list of screen areas through QVariant, for addColumn and QFETCH.
// It has to stand at global scope, ahead of the class that uses it.
Q_DECLARE_METATYPE(std::vector<QRect>)

using fixture::labels;
using fixture::texts;
using fixture::WorkDir;

class TestPanel : public QObject {
    Q_OBJECT
private slots:
    void display_name_data() {
        QTest::addColumn<QString>("path");
        // The separator is a column of its own, so the rules for Windows and Unix paths are both
        // tested on either system.
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows path") << "D:\\docs\\plan.xlsx" << "\\" << "plan.xlsx";
        QTest::newRow("windows: forward slash is no separator") << "D:/docs/plan.xlsx" << "\\" << "D:/docs/plan.xlsx";
        // The name is what follows the last separator, so a path that ends in one gives an empty
        // name and not the folder's.
        QTest::newRow("windows drive root") << "D:\\" << "\\" << "";
        QTest::newRow("unix path") << "/home/me/notes.txt" << "/" << "notes.txt";
        QTest::newRow("no separator") << "notes" << "/" << "notes";
        QTest::newRow("trailing separator") << "/home/me/" << "/" << "";
        QTest::newRow("empty") << "" << "/" << "";
    }
    void display_name() {
        QFETCH(QString, path);
        QFETCH(QString, separator);
        QFETCH(QString, name);
        QCOMPARE(vessik::display_name(path, separator.at(0)), name);
    }

    void window_settings() {
        WorkDir wd;
        wd.start(fixture::list_of({}));
        QWidget* w = vessik::panel();
        QCOMPARE(w, wd.window.get());
        QCOMPARE(w->windowTitle(), QString("Vessik"));
        // Qt keeps the opacity in steps of 1/255, so 0.65 can come back as 165/255, about 0.647.
        // The tolerance is one such step.
        QVERIFY(qAbs(w->windowOpacity() - 0.65) <= 1.0 / 255);
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(w->size(), QSize(260, 600));
        QCOMPARE(w->pos(), vessik::panel_place_on_screens());
        // frameGeometry() takes in the title bar and borders, which size() and pos() leave partly
        // out of account.
        QVERIFY2(w->screen()->availableGeometry().contains(w->frameGeometry()),
                 "the panel is not wholly on the screen");
        // Every image of 1.ico, as the file holds it.
        QImageReader ico("1.ico");
        int images = 0;
        do {
            // Both sides are brought to one format, since images of different formats do not
            // compare as equal. The loop reads before it jumps, so the first image is checked too.
            const QImage image = ico.read().convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(!image.isNull(), qPrintable(ico.errorString()));
            ++images;
            QCOMPARE(w->windowIcon().pixmap(image.size()).toImage().convertToFormat(QImage::Format_ARGB32), image);
        } while (ico.jumpToNextImage());
        // With the pixels compared above, an equal count shows that the icon has neither lost a
        // size of the file nor gained one.
        QCOMPARE(w->windowIcon().availableSizes().size(), images);
        QVERIFY(labels().isEmpty());
    }

    // The rows reckon with 265 x 637 for the window and its frame, of which the panel itself is
    // 260 x 600. The built-in place 2295, 88 stands if that whole area fits on one of the screens;
    // otherwise the window goes to the top right of the primary.
    void placement_data() {
        using Areas = std::vector<QRect>;
        QTest::addColumn<Areas>("available");  // the primary first
        QTest::addColumn<QPoint>("place");
        // Device-independent pixels: a 150 % desktop shows 2560x1440 as 1707x960.
        QTest::newRow("2800x1200: built-in place") << Areas{{0, 0, 2800, 1200}} << QPoint(2295, 88);
        // The tightest fit in width: 2295 + 265 = 2560, the screen's right edge. At 2400 the same
        // sum is 160 too much, and x becomes 2400 - 265 = 2135.
        QTest::newRow("2560x1440 less a taskbar: built-in place") << Areas{{0, 0, 2560, 1400}} << QPoint(2295, 88);
        QTest::newRow("2400x1300: the built-in place would cut 160 px off, top right")
            << Areas{{0, 0, 2400, 1300}} << QPoint(2400 - 265, 88);
        QTest::newRow("1920x1080: top right") << Areas{{0, 0, 1920, 1080}} << QPoint(1920 - 265, 88);
        QTest::newRow("1366x768: top right") << Areas{{0, 0, 1366, 768}} << QPoint(1366 - 265, 88);
        // The 88 is counted from the top of the available area, not of the screen: 40 + 88 = 128.
        // The window then ends at 128 + 637 = 765, inside the area's 768.
        QTest::newRow("1366x768, taskbar on top") << Areas{{0, 40, 1366, 728}} << QPoint(1366 - 265, 128);
        // The second screen covers x from 1920 up to 3840, so 2295 to 2560 lies wholly on it. The
        // next row lists the same screens in the other order.
        QTest::newRow("two 1920x1080 side by side: on the second")
            << Areas{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}} << QPoint(2295, 88);
        QTest::newRow("two 1920x1080, primary on the right")
            << Areas{{1920, 0, 1920, 1080}, {0, 0, 1920, 1080}} << QPoint(2295, 88);
        // Neither screen reaches x 2295, so the primary is used, and its own top of 1080 is added
        // to the 88.
        QTest::newRow("two 1920x1080, one above the other: top right of the primary")
            << Areas{{0, 1080, 1920, 1080}, {0, 0, 1920, 1080}} << QPoint(1920 - 265, 1080 + 88);
        QTest::newRow("2800x1200 at 150 %") << Areas{{0, 0, 1867, 800}} << QPoint(1867 - 265, 88);
        QTest::newRow("2560x1440 at 150 %") << Areas{{0, 0, 1707, 960}} << QPoint(1707 - 265, 88);
        // 88 + 637 = 725 would pass the bottom at 680, so the window moves up to 680 - 637 = 43.
        QTest::newRow("1920x1080 at 150 %, too low for 88") << Areas{{0, 0, 1280, 680}} << QPoint(1280 - 265, 680 - 637);
        // Fitting right and bottom would give 240 - 265 = -25 and 320 - 637 = -317; the top left
        // corner of the area wins, which keeps the title bar in reach.
        QTest::newRow("smaller than the window") << Areas{{0, 0, 240, 320}} << QPoint(0, 0);
        QTest::newRow("primary left of the origin") << Areas{{-1920, 0, 1920, 1080}} << QPoint(-265, 88);
    }
    void placement() {
        QFETCH(std::vector<QRect>, available);
        QFETCH(QPoint, place);
        const QPoint got = vessik::panel_place(available, available.front());
        QCOMPARE(got, place);
        // Wherever it is put, a screen that can hold the window holds it whole.
        const QRect window(got, vessik::kPanelSize.grownBy(vessik::kFrameAllowance));
        // Leaves out the 240 x 320 row, where the window cannot fit. Any screen may be the one
        // that holds it, since the built-in place can lie on a second screen.
        if (available.front().width() >= window.width() && available.front().height() >= window.height())
            QVERIFY(std::any_of(available.begin(), available.end(), [&](const QRect& a) { return a.contains(window); }));
    }

    // The paths go into the list as XML text, so the rows write &amp; and &lt; where the path has
    // the plain characters.
    void labels_follow_the_list_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("shown");
        using fixture::native;
        using fixture::native_all;
        // On each system the other one's separator is an ordinary character, so this name is shown
        // whole.
        const QString other = QString("a") + fixture::kOtherSeparator + "b";
        QTest::newRow("order and names") << native_all({"/a/one.txt", "/b/c/two", "/three.doc"})
                                         << QStringList{"one.txt", "two", "three.doc"};
        QTest::newRow("no separator, trailing separator, the other platform's separator")
            << QStringList{"plain", native("/dir/"), other} << QStringList{"plain", "", other};
        QTest::newRow("duplicates give two labels") << native_all({"/x/same", "/x/same"})
                                                    << QStringList{"same", "same"};
        QTest::newRow("escaped text") << native_all({"/r&amp;d/&lt;x&gt;"}) << QStringList{"<x>"};
        // Undone once, &amp;amp; becomes &amp; and must be shown just so. A second decoding, or a
        // label that takes its text as markup, would show a bare ampersand.
        QTest::newRow("markup shown as it is") << native_all({"/d/&lt;b&gt;bold &amp;amp; more"})
                                               << QStringList{"<b>bold &amp; more"};
    }
    void labels_follow_the_list() {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, shown);
        WorkDir wd;
        wd.start(fixture::list_of(paths));
        // text() returns the string even where a label draws it as markup, so this comparison
        // cannot tell the two apart; the width check in the loop does.
        QCOMPARE(texts(), shown);
        for (QLabel* l : labels()) {
            QCOMPARE(l->parentWidget(), wd.window.get());
            QCOMPARE(l->palette().color(l->foregroundRole()), QColor(0, 0, 255));
            QCOMPARE(l->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(l->isVisible());
            // Every character drawn, none taken as markup.
            QVERIFY(l->sizeHint().width() >= l->fontMetrics().horizontalAdvance(l->text()));
        }
    }

    // Stacked from the top with no gaps, each as wide as its text and centred;
    // the window keeps its width and rows past the bottom keep their height.
    void column_layout() {
        WorkDir wd;
        QStringList paths;
        // Sixty rows of ten pixels or more reach the bottom edge at 600. The second entry is made
        // far wider than the window, to show what happens at the sides.
        for (int i = 0; i < 60; ++i) paths << QString("/d/entry %1").arg(i);
        paths[1] = "/d/" + QString(200, 'w');
        wd.start(fixture::list_of(paths));
        QCOMPARE(wd.window->size(), QSize(260, 600));
        int y = 0;
        for (QLabel* l : labels()) {
            const QRect g = l->geometry();
            QCOMPARE(g.top(), y);
            QCOMPARE(g.size(), l->sizeHint());
            QVERIFY2(qAbs(g.center().x() - 130) <= 1, qPrintable(QString::number(g.center().x())));
            // QRect::bottom() is the last row inside the rectangle: a label at 0 with a height of
            // 16 has its bottom at 15, and the next must start at 16.
            y = g.bottom() + 1;
        }
        QVERIFY(y >= 600);  // down to the bottom edge, or past it
        const QRect wide = labels()[1]->geometry();
        QVERIFY(wide.left() < 0 && wide.right() > 260);  // cut off at both edges

        // The pixels show it: blue text in the first row, centred.
        const QImage shot = wd.window->grab().toImage();
        const int row = labels()[0]->geometry().center().y();
        int first = -1, last = -1;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, row);
            // The limits accept strong blue and pass over the paler pixels at the edges of
            // letters. The first hit sets both first and last, later ones move last alone.
            if (c.blue() > 200 && c.red() < 120 && c.green() < 120) (first < 0 ? first : last) = x, last = x;
        }
        QVERIFY2(first > 0, "no blue text in the first row");
        // The middle of the drawn text is compared with 130, half the window's width, loosely,
        // since letters do not fill their label evenly.
        QVERIFY(qAbs((first + last) / 2 - 130) < 20);
    }

    void startup_failures_data() {
        QTest::addColumn<QByteArray>("icon");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("message");
        const QByteArray good = fixture::slurp(fixture::source_file("resources/1.ico"));
        // %1: the full path of the file in the working folder, as the system writes paths.
        QTest::newRow("missing icon") << QByteArray() << fixture::list_of({"/a"}) << "cannot load the icon %1/1.ico: ";
        QTest::newRow("truncated icon") << good.left(30) << fixture::list_of({"/a"}) << "cannot load the icon %1/1.ico: ";
        QTest::newRow("not an icon") << QByteArray("hello") << fixture::list_of({"/a"})
                                     << "cannot load the icon %1/1.ico: ";
        QTest::newRow("malformed list") << good << QByteArray("<settings><OpenFile")
                                        << "%1/default.xml is not a valid list";
        QTest::newRow("missing list") << good << QByteArray() << "cannot read %1/default.xml: ";
    }
    void startup_failures() {
        QFETCH(QByteArray, icon);
        QFETCH(QByteArray, list);
        QFETCH(QString, message);
        WorkDir wd;
        QFile::remove("1.ico");
        if (!icon.isEmpty()) fixture::put("1.ico", icon);
        if (!list.isEmpty()) fixture::put("default.xml", list);
        try {
            wd.window = vessik::make_panel();
            vessik::Readxml();
            QFAIL("start-up went through");
        } catch (const std::exception& e) {
            const QString expected = QDir::toNativeSeparators(message.arg(QDir::currentPath()));
            QVERIFY2(worded(e).startsWith(expected), qPrintable(worded(e)));
        }
        QCOMPARE(fixture::slurp("default.xml"), list.isEmpty() ? QByteArray("<missing>") : list);
    }
};

QTEST_MAIN(TestPanel)
#include "test_panel.moc"
